// SPDX-License-Identifier: MIT
// Dark hours as written and as they fall on the clock: which values read, what each refusal says, and
// which minutes are dark around midnight, range ends and touching ranges.
#include "core/DarkHours.h"
#include "core/EkranSettings.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using sorvelin::ekran::DarkHours;
using sorvelin::ekran::DarkRange;
using sorvelin::ekran::IsDark;
using sorvelin::ekran::ReadDarkHours;

constexpr int at(int hour, int minute)
{
    return hour * 60 + minute;
}

// A refused text expects empty hours even where one of its ranges is sound: "12:00-12:00,
// 22:00-08:00" must give nothing, not the second range.
struct ReadCase {
    const char16_t* text;
    DarkHours hours;
    const char16_t* problem; // nullptr: read; otherwise what the refusal names, before the rule
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class DarkHoursReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DarkHoursReadTest, shouldReadRangesOrSayWhichPartItCannotRead)
{
    const ReadCase& c = GetParam();
    const auto reading = ReadDarkHours(QString::fromUtf16(c.text));
    // Compared before the branch, so a refusal that still hands out some ranges fails too.
    EXPECT_EQ(reading.hours, c.hours);
    if (c.problem == nullptr) {
        EXPECT_EQ(reading.problem, QString());
        return;
    }
    // The whole sentence is compared: the fixed opening, the part at fault and the rule. A changed
    // wording in any of them has to be changed here as well.
    EXPECT_EQ(reading.problem, QStringLiteral("Ekran kapalı saatleri okunamadı: ") + QString::fromUtf16(c.problem) +
                                   QStringLiteral(". ") + sorvelin::ekran::DarkHoursRule());
}

const char16_t* const kBadTime = u"içinde SS:DD biçiminde olmayan ya da 00:00-24:00 dışında bir saat var";

// The rows fix the grammar. An hour may have one digit (9:05) but minutes need two, so 22:0 is
// refused. 24:00 is taken as an end and refused as a start. Blanks around times and ranges are
// ignored, digits of another script are refused, and a trailing comma counts as an empty range.
INSTANTIATE_TEST_SUITE_P(
    Values, DarkHoursReadTest,
    ::testing::Values(
        ReadCase{u"", {}, nullptr}, ReadCase{u" \t\r", {}, nullptr},
        ReadCase{u"22:00-08:00", {{at(22, 0), at(8, 0)}}, nullptr},
        ReadCase{u"08:00-22:00", {{at(8, 0), at(22, 0)}}, nullptr},
        ReadCase{u"12:30-13:30, 22:00-07:30", {{at(12, 30), at(13, 30)}, {at(22, 0), at(7, 30)}}, nullptr},
        ReadCase{u" 9:05 - 9:06 ,23:59-0:00", {{at(9, 5), at(9, 6)}, {at(23, 59), 0}}, nullptr},
        ReadCase{u"00:00-24:00", {{0, at(24, 0)}}, nullptr},
        ReadCase{u"12:00-13:00,13:00-14:00", {{at(12, 0), at(13, 0)}, {at(13, 0), at(14, 0)}}, nullptr},
        ReadCase{u"00:00-00:00", {}, u"“00:00-00:00” aralığının başı ile sonu aynı"},
        ReadCase{u"12:00-12:00, 22:00-08:00", {}, u"“12:00-12:00” aralığının başı ile sonu aynı"},
        ReadCase{u"22:00-08:00, 25:00-08:00", {}, u"“25:00-08:00” içinde SS:DD biçiminde olmayan ya da "
                                                  u"00:00-24:00 dışında bir saat var"},
        ReadCase{u"24:00-08:00", {}, u"“24:00-08:00” içinde SS:DD biçiminde olmayan ya da "
                                     u"00:00-24:00 dışında bir saat var"},
        ReadCase{u"22:00-24:01", {}, u"“22:00-24:01” içinde SS:DD biçiminde olmayan ya da "
                                     u"00:00-24:00 dışında bir saat var"},
        ReadCase{u"22:60-08:00", {}, u"“22:60-08:00” içinde SS:DD biçiminde olmayan ya da "
                                     u"00:00-24:00 dışında bir saat var"},
        ReadCase{u"22-08", {}, u"“22-08” içinde SS:DD biçiminde olmayan ya da 00:00-24:00 dışında bir saat var"},
        ReadCase{u"22.00-08.00", {}, u"“22.00-08.00” içinde SS:DD biçiminde olmayan ya da "
                                     u"00:00-24:00 dışında bir saat var"},
        ReadCase{u"22:0-08:00", {}, u"“22:0-08:00” içinde SS:DD biçiminde olmayan ya da "
                                    u"00:00-24:00 dışında bir saat var"},
        ReadCase{u"-08:00", {}, u"“-08:00” içinde SS:DD biçiminde olmayan ya da 00:00-24:00 dışında bir saat var"},
        ReadCase{u"٢٢:٠٠-٠٨:٠٠", {}, u"“٢٢:٠٠-٠٨:٠٠” içinde SS:DD biçiminde olmayan ya da "
                                     u"00:00-24:00 dışında bir saat var"},
        ReadCase{u"22:00", {}, u"“22:00” bir aralık değil"},
        ReadCase{u"22:00-08:00-09:00", {}, u"“22:00-08:00-09:00” bir aralık değil"},
        ReadCase{u"22:00-08:00,", {}, u"virgüller arasında boş bir aralık var"},
        ReadCase{u"22:00-08:00,,12:00-13:00", {}, u"virgüller arasında boş bir aralık var"}));

// Ranges are half-open: 22:00-08:00 is light at 21:59:59, dark at 22:00 and light again at 8:00.
// An end at 00:00 is the coming midnight, so 23:00-00:00 is dark at 23:59 and light at 0:00.
TEST(DarkHoursTest, shouldBeDarkFromEachStartUpToButNotAtEachEnd)
{
    const struct {
        const char* what;
        const char16_t* hours;
        std::vector<std::pair<QTime, bool>> times;
    } cases[] = {
        {"none", u"", {{QTime(0, 0), false}, {QTime(22, 30), false}}},
        {"across midnight",
         u"22:00-08:00",
         {{QTime(21, 59, 59), false},
          {QTime(22, 0), true},
          {QTime(23, 59, 59, 999), true},
          {QTime(0, 0), true},
          {QTime(7, 59, 59), true},
          {QTime(8, 0), false},
          {QTime(12, 0), false}}},
        {"within a day", u"12:30-13:30", {{QTime(12, 29), false}, {QTime(12, 30), true}, {QTime(13, 30), false}}},
        {"to midnight", u"23:00-00:00", {{QTime(22, 59), false}, {QTime(23, 59), true}, {QTime(0, 0), false}}},
        {"the whole day", u"00:00-24:00", {{QTime(0, 0), true}, {QTime(12, 0), true}, {QTime(23, 59, 59), true}}},
        {"touching ranges stay dark across the seam",
         u"12:00-13:00, 13:00-14:00",
         {{QTime(11, 59), false}, {QTime(12, 59, 59), true}, {QTime(13, 0), true}, {QTime(14, 0), false}}},
        {"several ranges, light between",
         u"12:30-13:30, 22:00-07:30",
         {{QTime(7, 29), true}, {QTime(7, 30), false}, {QTime(13, 0), true}, {QTime(18, 0), false},
          {QTime(22, 0), true}}},
        {"one-minute range", u"09:05-09:06", {{QTime(9, 4, 59), false}, {QTime(9, 5, 30), true}, {QTime(9, 6), false}}},
    };
    for (const auto& c : cases) {
        // Only the hours are taken from the reading. A text refused by mistake would give none and
        // fail at the first time expected to be dark.
        const DarkHours hours = ReadDarkHours(QString::fromUtf16(c.hours)).hours;
        for (const auto& [time, dark] : c.times)
            EXPECT_EQ(IsDark(hours, time), dark) << c.what << " at " << time.toString().toStdString();
    }
    // This range covers midnight, so an invalid time treated as 00:00 would come out dark and fail
    // here.
    EXPECT_FALSE(IsDark({{at(22, 0), at(8, 0)}}, QTime())) << "an unknown time is not dark";
}

// The kept text is trimmed but not corrected: "22-08" stays as written, while the ranges derived
// from it are empty.
TEST(DarkHoursTest, shouldKeepTheValueAsWrittenAndReadNoDarkHoursItCannotRead)
{
    const struct {
        const char16_t* written; // nullptr: the key is absent
        QString kept;
        DarkHours hours;
    } cases[] = {
        {nullptr, {}, {}},
        {u"", {}, {}},
        {u" 22:00-08:00\r", QStringLiteral("22:00-08:00"), {{at(22, 0), at(8, 0)}}},
        {u"22-08", QStringLiteral("22-08"), {}},
    };
    for (const auto& c : cases) {
        // The lookup answers one key and gives an empty string for the others, so the rest of the
        // settings are read as if unset.
        const auto s = sorvelin::ekran::EkranSettingsFrom([&c](const QString& key) {
            return key == QStringLiteral("ekrankapali") && c.written ? QString::fromUtf16(c.written) : QString();
        });
        EXPECT_EQ(s.ekranKapali, c.kept) << c.kept.toStdString();
        EXPECT_EQ(s.darkHours, c.hours) << c.kept.toStdString();
    }
}

} // namespace
