// SPDX-License-Identifier: MIT
#include "core/Formats.h"
#include "core/Error.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <ostream>

using sorvelin::ClockText;
using sorvelin::DecimalDigits;
using sorvelin::FormatDateTimeText;
using sorvelin::FormatNumberMask;
using sorvelin::FormatSettingsFromLocale;
using sorvelin::SignificantDigits;

namespace {

// Pins down how numbers, dates and the clock are written. Tables of mask, date and digit cases
// feed parameterised tests; the mask and date tables use a fixed Turkish record, while the
// ProcessFormats tests work on the process-wide record and the default locale. The digit cases
// cover the step beneath the masks: a double is first reduced to a decimal of at most 15
// significant digits, and rounding to the mask's places starts from that.
const QString kTwoDecimals = QStringLiteral("###,###0.00");
const QString kThreeDecimals = QStringLiteral("###,###0.000");
const QString kNoDecimals = QStringLiteral("###,###");

const QDateTime kFifthOfMarch(QDate(2024, 3, 5), QTime(14, 7, 9)); // a Tuesday

// Built from a named locale and passed in explicitly, so the tests that use it do not depend on
// the machine's locale or on what ApplyNumberFormats last did.
const TFormatSettings& TurkishRecord()
{
    static const TFormatSettings fmt = FormatSettingsFromLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    return fmt;
}

// Each test that changes the default locale or the process-wide record puts both back.
class ProcessFormats : public ::testing::Test {
protected:
    // A default-constructed QLocale is a copy of the current default locale.
    void SetUp() override { saved_ = QLocale(); }
    void TearDown() override
    {
        // The locale goes back first, because ApplyNumberFormats takes the day and month names
        // from the default locale. In the other order the record would keep the names of the
        // test's locale.
        QLocale::setDefault(saved_);
        ApplyNumberFormats();
    }

private:
    QLocale saved_;
};

// One row of the mask table. what only labels the row in a failure message; the test itself uses
// the other three.
struct MaskCase {
    const char* what;
    QString mask;
    double value;
    QString expected;
};

// GoogleTest finds this overload by the argument's type and prints a failing row with it. Without
// it the row would be shown as raw bytes.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.what << ": " << c.mask.toStdString() << " with " << c.value;
}

class MaskFormatting : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskFormatting, shouldWriteTheValueByTheMask)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(FormatNumberMask(c.mask, c.value, TurkishRecord()), c.expected);
}

// Twenty decimal places, two more than the 18 that are written.
const QString kManyZeros = QStringLiteral("###,###0.") + QString(20, u'0');

INSTANTIATE_TEST_SUITE_P(
    PriceMasks, MaskFormatting,
    ::testing::Values(
        // The price examples, with the currency suffix the price display appends.
        MaskCase{"price TL", kTwoDecimals + " TL", 1234.5, "1.234,50 TL"},
        MaskCase{"price dollar", kTwoDecimals + " $", 0.5, "0,50 $"},
        MaskCase{"price euro", kTwoDecimals + QStringLiteral(" €"), 12, QStringLiteral("12,00 €")},
        MaskCase{"half up", kTwoDecimals + " TL", 0.125, "0,13 TL"},
        MaskCase{"smallest price", kTwoDecimals + " TL", 0.01, "0,01 TL"},
        MaskCase{"no decimals", kNoDecimals + " TL", 1234.5, "1.235 TL"},
        MaskCase{"millions", kTwoDecimals, 1234567.891, "1.234.567,89"},
        // Decimal rounding of the price as written, not of its binary neighbour.
        MaskCase{"1.005", kTwoDecimals, 1.005, "1,01"}, MaskCase{"2.675", kTwoDecimals, 2.675, "2,68"},
        MaskCase{"1.0005", kThreeDecimals, 1.0005, "1,001"},
        MaskCase{"below half", kTwoDecimals, 1.00499, "1,00"},
        MaskCase{"carry into a new group", kTwoDecimals, 999.995, "1.000,00"},
        MaskCase{"carry at no decimals", kNoDecimals, 999999.5, "1.000.000"},
        MaskCase{"three decimals", kThreeDecimals, 1234.5678, "1.234,568"},
        // Grouping boundaries.
        MaskCase{"999", kNoDecimals, 999, "999"}, MaskCase{"1000", kNoDecimals, 1000, "1.000"},
        MaskCase{"999999", kNoDecimals, 999999, "999.999"},
        MaskCase{"1000000", kNoDecimals, 1000000, "1.000.000"},
        MaskCase{"more digits than places", kNoDecimals, 1234567890, "1.234.567.890"},
        MaskCase{"15 digits", kNoDecimals, 999999999999999, "999.999.999.999.999"},
        MaskCase{"1e15", kTwoDecimals, 1e15, "1.000.000.000.000.000,00"},
        MaskCase{"past 15 significant digits", kTwoDecimals, 123456789012345.67, "123.456.789.012.346,00"},
        // Zero and values that round to it.
        MaskCase{"zero", kTwoDecimals, 0, "0,00"},
        MaskCase{"zero without a 0 place", kNoDecimals + " TL", 0, "0 TL"},
        MaskCase{"rounds to zero without a 0 place", kNoDecimals + " TL", 0.4, "0 TL"},
        MaskCase{"half rounds away from zero", kNoDecimals, 0.5, "1"},
        // Negatives: a leading sign, but never on a zero.
        MaskCase{"negative", kTwoDecimals + " TL", -1234.5, "-1.234,50 TL"},
        MaskCase{"negative half", kTwoDecimals, -2.675, "-2,68"},
        MaskCase{"negative rounds to zero", kTwoDecimals, -0.001, "0,00"},
        MaskCase{"negative zero", kNoDecimals, -0.0, "0"},
        MaskCase{"sign before a prefix", "$#,##0.00", -5, "-$5,00"},
        // Many decimals: written up to the cap.
        MaskCase{"18 decimals", QStringLiteral("0.") + QString(18, u'0'), 0.1, "0,100000000000000000"},
        MaskCase{"capped at 18", kManyZeros + " TL", 1.5, "1,500000000000000000 TL"},
        MaskCase{"tiny value", kManyZeros, 1e-300, "0,000000000000000000"},
        // The other mask rules.
        MaskCase{"# decimals only when significant", "0.##", 1, "1"},
        MaskCase{"# decimals trailing", "0.##", 1.5, "1,5"}, MaskCase{"0 places pad", "000", 5, "005"},
        MaskCase{"quoted text copied", "#,##0.00 \"T.L,\"", 1234.5, "1.234,50 T.L,"},
        MaskCase{"single quotes", "0 'x'", 7, "7 x"},
        MaskCase{"no grouping without a comma", "###0.00", 1234567.5, "1234567,50"},
        MaskCase{"point only", ".00", 12.5, "12,50"}, MaskCase{"no places at all", " TL", 12.4, "12 TL"},
        // Not numbers.
        MaskCase{"NaN", kTwoDecimals + " TL", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        MaskCase{"infinity", kTwoDecimals + " TL", std::numeric_limits<double>::infinity(), "INF"},
        MaskCase{"minus infinity", kTwoDecimals + " TL", -std::numeric_limits<double>::infinity(), "-INF"}));

TEST(MaskFormattingLimits, shouldWriteEveryIntegerDigitOfHugeValues)
{
    // 15 significant digits, then zeros, grouped in threes: 1 and 100 groups of "000".
    QString expected = QStringLiteral("1");
    for (int i = 0; i < 100; ++i)
        expected += QStringLiteral(".000");
    EXPECT_EQ(FormatNumberMask(kNoDecimals, 1e300, TurkishRecord()), expected);

    // The largest double is about 1.797693134862315708e308. Its 15 digits round to
    // 179769313486232, and zeros fill the rest of the 309 integer digits, which make 103 full
    // groups.
    const QString largest =
        FormatNumberMask(kTwoDecimals, std::numeric_limits<double>::max(), TurkishRecord());
    EXPECT_TRUE(largest.startsWith(QStringLiteral("179.769.313.486.232.000."))) << largest.toStdString();
    EXPECT_TRUE(largest.endsWith(QStringLiteral(".000,00")));
}

TEST(MaskFormattingLimits, shouldWriteEighteenDecimalsForAMaskOfAHundredThousand)
{
    // The mask is far longer than the 18 decimals written. The " TL" behind the zeros must still
    // appear, so the surplus places are skipped and not taken as the mask's end.
    const QString mask = QStringLiteral("###,###0.") + QString(100000, u'0') + QStringLiteral(" TL");
    EXPECT_EQ(FormatNumberMask(mask, 2.675, TurkishRecord()), QStringLiteral("2,675000000000000000 TL"));
    EXPECT_EQ(FormatNumberMask(mask, -1234.5, TurkishRecord()),
              QStringLiteral("-1.234,500000000000000000 TL"));
}

TEST(MaskFormattingLimits, shouldTakeTheSeparatorsFromTheRecord)
{
    // A copy, so the separators can be changed without touching the record the other tests share.
    TFormatSettings fmt = TurkishRecord();
    fmt.DecimalSeparator = u'/';
    fmt.ThousandSeparator = u' ';
    EXPECT_EQ(FormatNumberMask(kTwoDecimals, 1234567.891, fmt), QStringLiteral("1 234 567/89"));
    // A null separator switches grouping off even though the mask has a comma: the digits run on
    // as 1234567.
    fmt.ThousandSeparator = QChar();
    EXPECT_EQ(FormatNumberMask(kTwoDecimals, 1234567.891, fmt), QStringLiteral("1234567/89"));
}

// One row of the date table. The date is the same for all rows, so a row needs only the pattern,
// which also names it in a failure message.
struct DateCase {
    QString pattern;
    QString expected;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.pattern.toStdString();
}

class DateTimeFormatting : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTimeFormatting, shouldWriteTheTuesdayFifthOfMarch)
{
    EXPECT_EQ(FormatDateTimeText(GetParam().pattern, kFifthOfMarch, TurkishRecord()), GetParam().expected);
}

// Pattern letters work in either case, and a single letter drops the leading zero: "d/m/yy" gives
// "5.3.24", where '/' has become the record's date separator. Text in either kind of quotes is
// copied, so 'dd' stays "dd", and a quote left open runs to the end of the pattern. "Sal" and
// "Mart" are the names in the Turkish record.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DateTimeFormatting,
    ::testing::Values(DateCase{"dd.mm.yyyy", "05.03.2024"}, DateCase{"hh:nn:ss", "14:07:09"},
                      DateCase{"hh:nn", "14:07"}, DateCase{"d/m/yy", "5.3.24"}, DateCase{"h:n:s", "14:7:9"},
                      DateCase{"DD.MM.YYYY HH:NN", "05.03.2024 14:07"},
                      // m after an hour, separators aside, is the minute; after anything else the month.
                      DateCase{"hh:mm", "14:07"}, DateCase{"h mm", "14 07"}, DateCase{"mm hh", "03 14"},
                      DateCase{"ddd dddd", QStringLiteral("Sal Salı")}, DateCase{"mmm mmmm", "Mar Mart"},
                      DateCase{"'dd' \"hh\" dd", "dd hh 05"}, DateCase{"dd 'unclosed", "05 unclosed"},
                      DateCase{"yyyy-mm-dd", "2024-03-05"}));

TEST(DateTimeFormattingErrors, shouldFailClearlyForAnInvalidValue)
{
    // A default-constructed QDateTime is invalid, and formatting it must throw an Error, not
    // return some text.
    EXPECT_THROW(FormatDateTimeText(QStringLiteral("dd.mm.yyyy"), QDateTime(), TurkishRecord()),
                 sorvelin::Error);
}

TEST_F(ProcessFormats, shouldHoldTheStationFormatsBeforeAndAfterApplying)
{
    // The first round checks the record as this test finds it, the second after
    // ApplyNumberFormats. Both must agree, so applying the formats again changes none of these
    // values.
    for (int round = 0; round < 2; ++round) {
        const TFormatSettings& fmt = FormatSettings();
        EXPECT_EQ(fmt.DecimalSeparator, u',');
        EXPECT_EQ(fmt.ThousandSeparator, u'.');
        EXPECT_EQ(fmt.DateSeparator, u'.');
        EXPECT_EQ(fmt.ShortDateFormat, QStringLiteral("dd.mm.yyyy"));
        EXPECT_EQ(fmt.TimeSeparator, u':');
        EXPECT_EQ(fmt.LongTimeFormat, QStringLiteral("hh:nn:ss"));
        EXPECT_EQ(fmt.LongMonthNames.size(), 12);
        EXPECT_EQ(fmt.LongDayNames.size(), 7);
        ApplyNumberFormats();
    }
}

TEST_F(ProcessFormats, shouldShowTheShortDateAndTheLongTimeOnTheClock)
{
    ApplyNumberFormats();
    EXPECT_EQ(ClockText(kFifthOfMarch), QStringLiteral("05.03.2024 14:07:09"));
    // Midnight must still be written as 00:00:00, with the time part kept.
    EXPECT_EQ(ClockText(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0))),
              QStringLiteral("31.12.2024 00:00:00"));
}

TEST_F(ProcessFormats, shouldKeepTheStationSeparatorsButTakeTheNamesOfUsEnglish)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Setting the default locale is not enough; the record takes the new names when
    // ApplyNumberFormats runs. The separators and the date order must stay as they were, although
    // US English would write 1,234,567.89.
    ApplyNumberFormats();

    EXPECT_EQ(FormatNumberMask(kTwoDecimals + " TL", 1234567.891), QStringLiteral("1.234.567,89 TL"));
    EXPECT_EQ(ClockText(kFifthOfMarch), QStringLiteral("05.03.2024 14:07:09"));
    EXPECT_EQ(FormatDateTimeText(QStringLiteral("dddd, d mmmm"), kFifthOfMarch),
              QStringLiteral("Tuesday, 5 March"));

    // Going back shows that the names follow the default locale at each call and are not kept from
    // an earlier one.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    ApplyNumberFormats();
    EXPECT_EQ(FormatDateTimeText(QStringLiteral("dddd, d mmmm"), kFifthOfMarch),
              QStringLiteral("Salı, 5 Mart"));
}

// digits has neither leading nor trailing zeros, and the point stands before its first digit.
// 189.90 is 0.1899 x 10^3, so it gives "1899" and 3; 0.00001 is 0.1 x 10^-4, so it gives "1" and
// -4. The sign is not part of the result.
struct DigitsCase {
    const char* what;
    double value;
    std::string digits;
    int exponent;
};

void PrintTo(const DigitsCase& c, std::ostream* os)
{
    *os << c.what;
}

class SignificantDigitsOf : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(SignificantDigitsOf, shouldGiveTheFifteenDigitDecimalTheMaskRounds)
{
    // 0.1 + 0.2 is stored as 0.30000000000000004, but at 15 digits the tail is gone and "3"
    // remains. 1234567890123456 loses its sixteenth digit and rounds up to end in 346, while the
    // exponent 16 keeps its size.
    const DecimalDigits d = SignificantDigits(GetParam().value);
    EXPECT_EQ(d.digits, GetParam().digits);
    // Zero, NaN and infinity give no digits. Their exponent is not compared, so the 0 in those
    // rows promises nothing.
    if (!GetParam().digits.empty()) {
        EXPECT_EQ(d.exponent, GetParam().exponent);
    }
}

// value = 0.digits x 10^exponent
INSTANTIATE_TEST_SUITE_P(
    Values, SignificantDigitsOf,
    ::testing::Values(DigitsCase{"price", 189.90, "1899", 3}, DigitsCase{"below one", 0.756, "756", 0},
                      DigitsCase{"binary neighbour below the decimal", 1.005, "1005", 1},
                      DigitsCase{"binary tail hidden", 0.1 + 0.2, "3", 0},
                      DigitsCase{"small", 0.00001, "1", -4}, DigitsCase{"sign dropped", -2.5, "25", 1},
                      DigitsCase{"sixteenth digit rounded", 1234567890123456.0, "123456789012346", 16},
                      DigitsCase{"round thousand", 1000, "1", 4}, DigitsCase{"zero", 0.0, "", 0},
                      DigitsCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "", 0},
                      DigitsCase{"infinity", std::numeric_limits<double>::infinity(), "", 0}));

} // namespace
