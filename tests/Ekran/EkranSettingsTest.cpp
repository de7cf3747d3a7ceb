// SPDX-License-Identifier: MIT
#include "uSabitTanim/SectionReaders.h"
#include "Ekran/CampaignPictures.h"
#include "core/EkranSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using sorvelin::ekran::CampaignFolderPath;
using sorvelin::ekran::EkranSettings;
using sorvelin::ekran::ParsePictureSeconds;
using sorvelin::ekran::ParseVolume;
using sorvelin::ekran::ReadEkranSettings;
using sorvelin::test::SettingsText;
using sorvelin::test::TempStation;

namespace {

// Has no [Ekran] section: the first test uses it as it stands, and readWith appends a section of
// its own to its text.
const SettingsText kDatabaseOnly = SettingsText().db(QStringLiteral("datayolu"), QStringLiteral("x"));

// The settings file with [Ekran] holding the given lines; a null line leaves the key out.
EkranSettings readWith(const TempStation& station, const QString& lines)
{
    // The header is written even when lines is empty, so a missing key is tried inside a section
    // that is there. The lines follow it unchanged, so each has to bring its own line break.
    station.writeSettings(kDatabaseOnly.text() + QStringLiteral("[Ekran]\n") + lines);
    return ReadEkranSettings();
}

// The whole struct is compared at once, so a changed default in any field shows up here. The
// values stand in the order in which EkranSettings declares its fields.
TEST(EkranSettingsTest, shouldLeaveEverythingOffWithoutTheSection)
{
    TempStation station;
    station.writeSettings(kDatabaseOnly);
    // As the README has it: no kiosk, the built-in picture for 8 seconds, nothing said when not found,
    // silent, at volume 80 once speech is on, no dark hours, the picture not turned, no products' pictures.
    EXPECT_EQ(ReadEkranSettings(),
              (EkranSettings{false, QString(), 8, false, false, 80, QString(), {}, QString(), 0, QString()}));
}

// One written value and what a flag has to read from it; the test puts the same case to three keys
// in turn.
struct FlagCase {
    const char16_t* line; // nullptr: the key is absent
    bool expected;
};

class EkranFlagTest : public ::testing::TestWithParam<FlagCase> {};

// Each pass rewrites the settings file with a single key and reads it afresh. The other two flags
// are therefore absent from the file and have to stay false, which would catch a key read into the
// wrong field.
TEST_P(EkranFlagTest, shouldReadEachFlagAsAYesNoCodeThatDefaultsToNo)
{
    TempStation station;
    const FlagCase& c = GetParam();
    const QString value = c.line ? QString::fromUtf16(c.line) : QString();
    // Each key is paired with a pointer to its field, so one loop can check the flag it wrote and
    // the ones it did not.
    const struct {
        QString key;
        bool EkranSettings::*flag;
    } flags[] = {{QStringLiteral("tamekran"), &EkranSettings::tamEkran},
                 {QStringLiteral("bulunamadi"), &EkranSettings::bulunamadi},
                 {QStringLiteral("sesli"), &EkranSettings::sesli}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.key.toStdString());
        // A null line leaves the key out, while an empty one writes "tamekran=" with nothing after
        // it. Both have to read as no, but they reach the reader in different ways.
        const EkranSettings s = readWith(station, c.line ? f.key + u'=' + value + u'\n' : QString());
        EXPECT_EQ(s.*f.flag, c.expected);
        // One flag never switches another.
        for (const auto& other : flags) {
            if (other.flag != f.flag) {
                EXPECT_FALSE(s.*other.flag) << other.key.toStdString();
            }
        }
    }
}

// Only the whole code counts: "Evet" begins with E and is still a no. Upper and lower case E are
// the same, and quotes around the value are taken off before it is judged.
INSTANTIATE_TEST_SUITE_P(Codes, EkranFlagTest,
                         ::testing::Values(FlagCase{nullptr, false}, FlagCase{u"", false},
                                           FlagCase{u"E", true}, FlagCase{u"e", true}, FlagCase{u"1", true},
                                           FlagCase{u"H", false}, FlagCase{u"x", false},
                                           FlagCase{u"\"E\"", true}, FlagCase{u"Evet", false}));

// The rule the reader and the settings page share: the reader falls back to 8 where the page refuses.
struct SecondsCase {
    const char16_t* text;
    std::optional<int> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SecondsCase. Without it a failing case would be listed as raw bytes.
void PrintTo(const SecondsCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class PictureSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

// An empty optional means refused. That keeps a refusal apart from a number, so the caller can
// choose its own answer, such as the reader's 8.
TEST_P(PictureSecondsTest, shouldAcceptOnlyWholeSecondsFromTwoToSixHundred)
{
    EXPECT_EQ(ParsePictureSeconds(QString::fromUtf16(GetParam().text)), GetParam().expected);
}

// Both ends belong to the range: 2 and 600 pass, 1 and 601 do not. Blanks around the number are
// dropped, but anything else beside the digits refuses the whole text, so "10s" is not read as 10
// nor "0x10" as 16. The twenty-digit number does not fit an int and has to be refused, not wrapped
// into the range.
INSTANTIATE_TEST_SUITE_P(
    Values, PictureSecondsTest,
    ::testing::Values(SecondsCase{u"", std::nullopt}, SecondsCase{u"1", std::nullopt}, SecondsCase{u"2", 2},
                      SecondsCase{u"600", 600}, SecondsCase{u"601", std::nullopt},
                      SecondsCase{u"abc", std::nullopt}, SecondsCase{u" 10 ", 10}, SecondsCase{u"\t30\r", 30},
                      SecondsCase{u"0", std::nullopt}, SecondsCase{u"-5", std::nullopt},
                      SecondsCase{u"10s", std::nullopt}, SecondsCase{u"2.5", std::nullopt},
                      SecondsCase{u"0x10", std::nullopt},
                      SecondsCase{u"99999999999999999999", std::nullopt}));

// Each value is put to the rule alone and then to the reader. For "101" the rule gives nothing and
// the reader 80: a value out of range is replaced by the default, not cut down to 100. Zero is a
// volume like any other and must not be taken for a missing one.
TEST(EkranSettingsTest, shouldTakeAVolumeFromZeroToAHundredAndEightyForAnyOther)
{
    TempStation station;
    const struct {
        const char16_t* value; // nullptr: the key is absent
        std::optional<int> parsed; // by the rule the settings page refuses with
        int read;
    } cases[] = {
        {nullptr, std::nullopt, 80},     {u"0", 0, 0},          {u"100", 100, 100},
        {u" 35 ", 35, 35},               {u"", std::nullopt, 80}, {u"101", std::nullopt, 80},
        {u"-1", std::nullopt, 80},       {u"yuksek", std::nullopt, 80}, {u"50%", std::nullopt, 80},
    };
    for (const auto& c : cases) {
        const QString value = c.value ? QString::fromUtf16(c.value) : QString();
        SCOPED_TRACE(value.toStdString());
        // With the key absent there is no text to judge, so only the reader's default is checked.
        if (c.value) {
            EXPECT_EQ(ParseVolume(value), c.parsed);
        }
        const QString lines = c.value ? QStringLiteral("sesduzeyi=") + value + u'\n' : QString();
        EXPECT_EQ(readWith(station, lines).sesDuzeyi, c.read);
    }
}

// The reader's side of the rule tested above: 601 comes back as 8, not as the nearest allowed 600.
TEST(EkranSettingsTest, shouldReadAPictureTimeItCannotUseAsEightSeconds)
{
    TempStation station;
    const struct {
        QString lines;
        int seconds;
    } cases[] = {
        {QString(), 8},
        {QStringLiteral("resimsuresi=\n"), 8},
        {QStringLiteral("resimsuresi=601\n"), 8},
        {QStringLiteral("resimsuresi=\" 10 \"\n"), 10}, // quoted, so the blanks reach the rule
        {QStringLiteral("resimsuresi=45\n"), 45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readWith(station, c.lines).resimSuresi, c.seconds) << c.lines.toStdString();
}

// The field keeps the folder as written, less its quotes, and CampaignFolderPath works out the
// path from it. So "/srv/yaz kampanyası/" keeps its slash in the field and loses it in the path,
// and "./resimler/../afis" becomes afis in the station folder. An empty value stays empty and does
// not turn into the station folder itself.
TEST(EkranSettingsTest, shouldTakeARelativePictureFolderFromTheStationFolder)
{
    TempStation station;
    const struct {
        QString written;
        QString folder;
        QString path;
    } cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("/srv/kampanya"), QStringLiteral("/srv/kampanya"), QStringLiteral("/srv/kampanya")},
        {QStringLiteral("\"/srv/yaz kampanyası/\""), QStringLiteral("/srv/yaz kampanyası/"),
         QStringLiteral("/srv/yaz kampanyası")},
        {QStringLiteral("resimler"), QStringLiteral("resimler"),
         station.folder() + QStringLiteral("resimler")},
        {QStringLiteral("./resimler/../afis"), QStringLiteral("./resimler/../afis"),
         station.folder() + QStringLiteral("afis")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const EkranSettings s = readWith(station, QStringLiteral("resimklasoru=") + c.written + u'\n');
        EXPECT_EQ(s.resimKlasoru, c.folder);
        EXPECT_EQ(CampaignFolderPath(s), c.path);
    }
}

// Every field gets a value other than its default, so a key that is not recognised in its odd
// spelling cannot pass unnoticed.
TEST(EkranSettingsTest, shouldReadAllKeysTogetherWhateverTheirCase)
{
    TempStation station;
    const EkranSettings s =
        readWith(station, QStringLiteral("TamEkran=E\nResimKlasoru=/srv/k\nRESIMSURESI=15\nbulunamadi=1\n"
                                         "Sesli=E\nSESDUZEYI=60\nEkranKapali=22:00-08:00\nDONDUR=90\n"
                                         "UrunResimleri=urunler\n"));
    // The dark hours are held twice, as written and as minutes of the day: 22:00 is 1320 and 08:00
    // is 480. The start may be later than the end, as the span runs over midnight. The turn is
    // likewise held as text and as a number.
    EXPECT_EQ(s, (EkranSettings{true,
                                QStringLiteral("/srv/k"),
                                15,
                                true,
                                true,
                                60,
                                QStringLiteral("22:00-08:00"),
                                {{22 * 60, 8 * 60}},
                                QStringLiteral("90"),
                                90,
                                QStringLiteral("urunler")}));
}

// The turn the kiosk compositor gives the picture: a quarter turn or none, and no turn for anything else,
// which the journal names (the launcher hands only these four numbers on).
TEST(EkranSettingsTest, shouldTurnThePictureOnlyByAWholeQuarterTurn)
{
    TempStation station;
    // The text has to match, not just its numeric value: "+90", "090" and "90.0" all amount to 90
    // and still give no turn. Blanks and quotes around a right value do no harm. An absent or
    // empty value means no turn and is not journalled.
    const struct {
        const char16_t* value; // nullptr: the key is absent
        int degrees;
        bool journalled;
    } cases[] = {
        {nullptr, 0, false},     {u"", 0, false},      {u"0", 0, false},        {u"90", 90, false},
        {u"180", 180, false},    {u"270", 270, false}, {u" 270\t", 270, false}, {u"\"180\"", 180, false},
        {u"45", 0, true},        {u"360", 0, true},    {u"-90", 0, true},       {u"+90", 0, true},
        {u"090", 0, true},       {u"90.0", 0, true},   {u"dik", 0, true},       {u"90 -r", 0, true},
        {u"$(reboot)", 0, true},
    };
    for (const auto& c : cases) {
        const QString value = c.value ? QString::fromUtf16(c.value) : QString();
        SCOPED_TRACE(value.toStdString());
        const EkranSettings s =
            readWith(station, c.value ? QStringLiteral("dondur=") + value + u'\n' : QString());
        EXPECT_EQ(s.dondur, c.degrees);
        // The problem is worked out from the text as written, since the number is 0 both for a
        // plain "0" and for a refused "45".
        const QString problem = sorvelin::ekran::RotationProblem(s.dondurYazilan);
        EXPECT_EQ(!problem.isEmpty(), c.journalled) << problem.toStdString();
        if (c.journalled) {
            // The message has to quote the refused text, so that whoever reads the journal can
            // find it in the settings file.
            EXPECT_TRUE(problem.contains(s.dondurYazilan)) << problem.toStdString();
        }
    }
}

} // namespace
