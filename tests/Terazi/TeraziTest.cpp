// SPDX-License-Identifier: MIT
#include "uSabitTanim/SectionReaders.h"
#include "core/LabelMath.h"
#include "core/ScaleLabel.h"
#include "core/TeraziSettings.h"
#include "support/TestSupport.h"
#include "core/Formats.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

using namespace sorvelin::terazi;
using sorvelin::FormatNumberMask;
using sorvelin::FormatSettingsFromLocale;

namespace {

// Built once, on the first call, and shared by const reference from then on. The locale is named
// outright, so the expected texts with a decimal comma and grouping dots do not depend on the
// locale of the machine running the tests. A test that needs another separator changes a copy, as
// WeightSeparator does.
const TFormatSettings& TurkishRecord()
{
    static const TFormatSettings fmt = FormatSettingsFromLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    return fmt;
}

// ---------------------------------------------------------------------------------------------------
// EAN-13 check digit

struct CheckDigitCase {
    const char* what;
    QString code;
    bool valid;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct it prints. A failing case is then reported by its description instead of a dump of
// its bytes. The other case structs have an overload for the same reason.
void PrintTo(const CheckDigitCase& c, std::ostream* os)
{
    *os << c.what;
}

// Adds nothing to the GoogleTest base. The class name is what joins the TEST_P body to the case
// list below, so all three must carry the same name.
class CheckDigit : public ::testing::TestWithParam<CheckDigitCase> {};

TEST_P(CheckDigit, shouldAcceptOnlyThirteenDigitsEndingInTheirCheckDigit)
{
    EXPECT_EQ(HasValidEan13CheckDigit(GetParam().code), GetParam().valid);
}

// With weights 1 and 3 in turn, the first twelve digits of 2800123007560 sum to 80, so the check
// digit is 0. Swapping 7 and 5 makes the sum 76, which would need a 4. The thirteen Arabic-Indic
// zeros would have a matching check digit if their numeric values were used, so that case can be
// refused only for the kind of character.
INSTANTIATE_TEST_SUITE_P(
    Ean13, CheckDigit,
    ::testing::Values(CheckDigitCase{"scale label, check digit 0", "2800123007560", true},
                      CheckDigitCase{"price label", "2900123012349", true},
                      CheckDigitCase{"ordinary product", "4006381333931", true},
                      CheckDigitCase{"Turkish product", "8690000000005", true},
                      CheckDigitCase{"check digit one off", "2800123007561", false},
                      CheckDigitCase{"two digits swapped", "2800123005760", false},
                      CheckDigitCase{"twelve digits", "280012300756", false},
                      CheckDigitCase{"fourteen digits", "28001230075600", false},
                      CheckDigitCase{"a letter", "28001230075A0", false},
                      CheckDigitCase{"a blank inside", "280012300 560", false},
                      // Digits to QChar::isDigit, but no scanner sends them.
                      CheckDigitCase{"Arabic-Indic digits", QString(13, QChar(0x0660)), false},
                      CheckDigitCase{"empty", "", false}));

// ---------------------------------------------------------------------------------------------------
// Reading a label

TeraziSettings Settings(QStringList weight, QStringList price, int urun = 5, int deger = 5,
                        Arama arama = Arama::Onekli)
{
    // Sets the five values a case can vary and leaves the notes list as the type makes it;
    // WithNotes fills that where a case needs it. The default split of 5 and 5 fills the ten
    // digits between the two-digit prefix and the check digit.
    TeraziSettings s;
    s.agirlikOnekleri = std::move(weight);
    s.tutarOnekleri = std::move(price);
    s.urunKoduHane = urun;
    s.degerHane = deger;
    s.arama = arama;
    return s;
}

struct LabelCase {
    const char* what;
    TeraziSettings settings;
    QString scanned;
    // Empty means the scan must not be read as a scale label at all, whether the code itself is
    // bad or the settings do not cover it.
    std::optional<ScaleLabel> expected;
};

void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.what;
}

// Three strings in a row are easy to swap without the compiler noticing: the order is lookup code,
// prefix, product number. The lookup code is written out in each case rather than joined from the
// other two, because it changes with the arama setting.
ScaleLabel Label(LabelKind kind, QString lookup, QString prefix, QString product, qint64 value)
{
    return ScaleLabel{kind, std::move(lookup), std::move(prefix), std::move(product), value};
}

class LabelParsing : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelParsing, shouldReadOnlyConfiguredLabelsWithTheirParts)
{
    const LabelCase& c = GetParam();
    const std::optional<ScaleLabel> label = ParseScaleLabel(c.scanned, c.settings);
    // Has to be an ASSERT. The lines below dereference both optionals, which is only valid when
    // both hold a label, so a mismatch must end the test here.
    ASSERT_EQ(label.has_value(), c.expected.has_value());
    // Both sides are empty at this point, so the refusal was the expected result and there are no
    // parts to compare.
    if (!label)
        return;
    // The parts are compared one by one, so a failure names the part that was misread.
    EXPECT_EQ(label->kind, c.expected->kind);
    EXPECT_EQ(label->lookupCode, c.expected->lookupCode);
    EXPECT_EQ(label->prefix, c.expected->prefix);
    EXPECT_EQ(label->productNumber, c.expected->productNumber);
    // A whole number in the label's smallest unit: 00756 on a weight label is 756 grams, and 01234
    // on a price label is 1234 kurus.
    EXPECT_EQ(label->value, c.expected->value);
}

// The settings most label cases share. Prefix 2, product 5, value 5 and check digit 1 add up to
// the 13 digits of the code.
const TeraziSettings kShop = Settings({"28", "27"}, {"29"});

// The same digits split differently with the settings. At 5 and 5, 2800123007560 reads as 28,
// 00123, 00756, 0; at 6 and 4 it reads as 28, 001230, 0756, 0, so the product changes while the
// value stays 756. The case for a prefix that is not configured uses 2700123007563, whose check
// digit is right, so only the prefix can cause the refusal. When 28 stands in both lists the
// weight list wins.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelParsing,
    ::testing::Values(LabelCase{"weight label", kShop, "2800123007560",
                                Label(LabelKind::Weight, "2800123", "28", "00123", 756)},
                      LabelCase{"second weight prefix", kShop, "2700123007563",
                                Label(LabelKind::Weight, "2700123", "27", "00123", 756)},
                      LabelCase{"price label in kurus", kShop, "2900123012349",
                                Label(LabelKind::Price, "2900123", "29", "00123", 1234)},
                      LabelCase{"largest value", kShop, "2800123999995",
                                Label(LabelKind::Weight, "2800123", "28", "00123", 99999)},
                      LabelCase{"zero weight", kShop, "2800000000004",
                                Label(LabelKind::Weight, "2800000", "28", "00000", 0)},
                      // The screen model trims a scan before anything reads it.
                      LabelCase{"scanner's CR LF around the code", kShop, "\n2800123007560\r", std::nullopt},
                      LabelCase{"arama kod: the product number alone", Settings({"28"}, {}, 5, 5, Arama::Kod),
                                "2800123007560", Label(LabelKind::Weight, "00123", "28", "00123", 756)},
                      LabelCase{"four-digit product, six-digit weight", Settings({"28"}, {}, 4, 6),
                                "2801230075602", Label(LabelKind::Weight, "280123", "28", "0123", 7560)},
                      LabelCase{"six-digit product, four-digit weight", Settings({"28"}, {}, 6, 4),
                                "2800123007560", Label(LabelKind::Weight, "28001230", "28", "001230", 756)},
                      LabelCase{"prefix in both lists reads as weight", Settings({"28"}, {"28"}),
                                "2800123007560", Label(LabelKind::Weight, "2800123", "28", "00123", 756)},
                      LabelCase{"wrong check digit", kShop, "2800123007561", std::nullopt},
                      LabelCase{"prefix not configured", Settings({"28"}, {"29"}), "2700123007563",
                                std::nullopt},
                      LabelCase{"ordinary product", kShop, "8690000000005", std::nullopt},
                      LabelCase{"twelve digits", kShop, "280012300756", std::nullopt},
                      LabelCase{"fourteen digits", kShop, "28001230075600", std::nullopt},
                      LabelCase{"letters", kShop, "28ABC23007560", std::nullopt},
                      LabelCase{"labels off: digit counts do not fill 13", Settings({"28"}, {}, 6, 5),
                                "2800123007560", std::nullopt},
                      LabelCase{"labels off: no prefix", Settings({}, {}), "2800123007560", std::nullopt}));

// ---------------------------------------------------------------------------------------------------
// The section's rules, as the station reads them and the settings page checks them

struct PrefixCase {
    const char* what;
    QString text;
    QStringList prefixes;
    // The refused entries in the order written, without the blanks around them but otherwise
    // unchanged, so 2 8 keeps its inner blank.
    QStringList wrong;
    QStringList notesMention; // one note per entry, each mentioning its text
};

void PrintTo(const PrefixCase& c, std::ostream* os)
{
    *os << c.what;
}

class PrefixParsing : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixParsing, shouldKeepTwoDigitPrefixesOnceAndNameWhatItIgnored)
{
    const PrefixCase& c = GetParam();
    // The key name is passed in because the notes quote it: the user must be told which of the two
    // prefix lists holds the bad entry.
    const PrefixList list = ParsePrefixes(QStringLiteral("agirlikonekleri"), c.text);
    EXPECT_EQ(list.prefixes, c.prefixes);
    EXPECT_EQ(list.wrong, c.wrong);
    // An ASSERT because the loop below indexes both lists with one counter; with fewer notes than
    // expected it would read past the end. On failure all the notes are printed.
    ASSERT_EQ(list.notes.size(), c.notesMention.size()) << list.notes.join(u'\n').toStdString();
    // Comparing by position checks the order of the notes as well as their content. Only a part of
    // each text is required, so the rest of the wording can change without touching the cases.
    for (qsizetype i = 0; i < c.notesMention.size(); ++i)
        EXPECT_TRUE(list.notes.at(i).contains(c.notesMention.at(i))) << list.notes.at(i).toStdString();
}

// In the third case the text is cut at the commas and trimmed: 28 and 27 are kept, the empty
// entries and the second 28 are dropped, and none of that earns a note. A bad entry lands in the
// wrong list and gets a note. An entry such as 86 is different: it is kept as a prefix, is not
// counted as wrong, and still gets a note.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, PrefixParsing,
    ::testing::Values(
        PrefixCase{"empty", "", {}, {}, {}},
        PrefixCase{"two prefixes in the order written", "28,27", {"28", "27"}, {}, {}},
        PrefixCase{
            "blanks around entries, empty entries and repeats", " 28 ,\t27 ,, 28,", {"28", "27"}, {}, {}},
        PrefixCase{"bad entries ignored, the good one kept",
                   "2,281,2A,28,2 8",
                   {"28"},
                   {"2", "281", "2A", "2 8"},
                   {"'2'", "'281'", "'2A'", "'2 8'"}},
        PrefixCase{"only a bad entry", "X9", {}, {"X9"}, {"agirlikonekleri değerindeki 'X9'"}},
        // Digits to QChar::isDigit, but no scale prints them.
        PrefixCase{
            "Arabic-Indic digits", QString(2, QChar(0x0662)), {}, {QString(2, QChar(0x0662))}, {"geçersiz"}},
        PrefixCase{"outside 20-29 kept with a note", "86", {"86"}, {}, {"86 ön eki"}},
        PrefixCase{"a note in the place of each entry", "86,2A", {"86"}, {"2A"}, {"86", "'2A'"}}));

struct HaneCase {
    int urun;
    int deger;
    QString problemMentions; // empty: the split can be read
};

// These cases have no description, so the split itself identifies them, for example 6+5.
void PrintTo(const HaneCase& c, std::ostream* os)
{
    *os << c.urun << '+' << c.deger;
}

class HaneSplit : public ::testing::TestWithParam<HaneCase> {};

// Two rules are tested: each count lies between 1 and 9, and together they make 10, which is 13
// less the two prefix digits and the check digit.
TEST_P(HaneSplit, shouldReadOnlyCountsOfOneToNineFillingTenDigits)
{
    const HaneCase& c = GetParam();
    const QString problem = HaneProblem(c.urun, c.deger);
    // The empty expectation needs its own branch. Every string contains the empty string, so the
    // contains check below would pass for a usable split even if a problem were reported.
    if (c.problemMentions.isEmpty()) {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
        // Requires the message for the rule that was broken, not just some message.
        EXPECT_TRUE(problem.contains(c.problemMentions)) << problem.toStdString();
    }
}

// 6+5 makes 11 and 4+5 makes 9, so both break the sum rule with counts that are in range. 0+10,
// 10+0 and -1+11 all add up to 10, so only the range rule can catch them.
INSTANTIATE_TEST_SUITE_P(Hane, HaneSplit,
                         ::testing::Values(HaneCase{5, 5, {}}, HaneCase{4, 6, {}}, HaneCase{1, 9, {}},
                                           HaneCase{9, 1, {}}, HaneCase{6, 5, "toplamı 10"},
                                           HaneCase{4, 5, "toplamı 10"}, HaneCase{0, 10, "1 ile 9"},
                                           HaneCase{10, 0, "1 ile 9"}, HaneCase{-1, 11, "1 ile 9"}));

struct AramaCase {
    QString text;
    // Empty means the word is not known. ParseArama only reports that; falling back to onekli with
    // a note is tested with the settings reader further down.
    std::optional<Arama> expected;
};

// The quotes keep the case with empty text visible in the test output.
void PrintTo(const AramaCase& c, std::ostream* os)
{
    *os << '"' << c.text.toStdString() << '"';
}

class AramaParsing : public ::testing::TestWithParam<AramaCase> {};

TEST_P(AramaParsing, shouldKnowOnekliAndKodInAnyCase)
{
    const AramaCase& c = GetParam();
    EXPECT_EQ(ParseArama(c.text), c.expected);
    // What the page writes for a choice reads back as that choice.
    if (c.expected) {
        EXPECT_EQ(ParseArama(AramaValue(*c.expected)), c.expected);
    }
}

// Empty text counts as onekli, so a key left blank is not an error. The word is accepted with o or
// ö, in small or capital letters. The whole text has to match: barkod ends in kod and is still
// unknown.
INSTANTIATE_TEST_SUITE_P(Arama, AramaParsing,
                         ::testing::Values(AramaCase{"", Arama::Onekli}, AramaCase{"onekli", Arama::Onekli},
                                           AramaCase{"ONEKLI", Arama::Onekli},
                                           AramaCase{"önekli", Arama::Onekli},
                                           AramaCase{"Önekli", Arama::Onekli}, AramaCase{"kod", Arama::Kod},
                                           AramaCase{"KOD", Arama::Kod}, AramaCase{"barkod", std::nullopt}));

struct StatusCase {
    const char* what;
    TeraziSettings settings;
    bool enabled;
    QStringList lineMentions; // one per line of the status text
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.what;
}

// Takes the settings by value and returns the changed copy, so it can wrap a Settings call inside
// a case list.
TeraziSettings WithNotes(TeraziSettings s, QStringList notes)
{
    s.uyarilar = std::move(notes);
    return s;
}

class Status : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Status, shouldSayLabelsOnOrWhyOffThenTheNotes)
{
    const StatusCase& c = GetParam();
    // The two answers have to agree: there is a reason exactly when labels are off. Testing both
    // against the same flag keeps one from changing without the other.
    EXPECT_EQ(c.settings.enabled(), c.enabled);
    EXPECT_EQ(c.settings.disabledReason().isEmpty(), c.enabled) << c.settings.disabledReason().toStdString();
    // The first line gives the state and each note follows on a line of its own, which is why the
    // split results can be matched by position.
    const QStringList lines = StatusText(c.settings).split(u'\n');
    // Guards the indexing below, and catches an extra or missing line that a search for parts of
    // the text would not notice.
    ASSERT_EQ(lines.size(), c.lineMentions.size()) << StatusText(c.settings).toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines.at(i).contains(c.lineMentions.at(i))) << lines.at(i).toStdString();
}

// With no prefix and a split of 0 and 10, both reasons stand on the one state line, joined by a
// semicolon, so that case expects a single line. A price prefix alone is enough to turn labels on.
INSTANTIATE_TEST_SUITE_P(
    Labels, Status,
    ::testing::Values(
        StatusCase{"weight prefix", Settings({"28"}, {}), true, {"Terazi etiketleri açık."}},
        StatusCase{"price prefix alone", Settings({}, {"29"}), true, {"açık"}},
        StatusCase{"no prefix", Settings({}, {}), false, {"Terazi etiketleri kapalı: geçerli bir ağırlık"}},
        StatusCase{
            "counts not filling 10", Settings({"28"}, {}, 6, 5), false, {"kapalı: ürün kodu hanesi (6)"}},
        StatusCase{"both reasons", Settings({}, {}, 0, 10), false, {"ön eki yok; ürün kodu hanesi (0)"}},
        StatusCase{"notes under the state",
                   WithNotes(Settings({"28"}, {}), {"not bir", "not iki"}),
                   true,
                   {"açık", "not bir", "not iki"}}));

// ---------------------------------------------------------------------------------------------------
// Settings from dvayarlar.ini

struct SettingsCase {
    const char* what;
    // A null string means that no settings file is written at all. That differs from a file
    // without a Terazi section, which WithTerazi produces when given no keys.
    QString ini;
    QStringList weight;
    QStringList price;
    int urun = 5;
    int deger = 5;
    Arama arama = Arama::Onekli;
    QStringList notesMention; // one note per entry, each mentioning its text
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.what;
}

class SettingsReading : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsReading, shouldTakeValidValuesAndSayWhatItIgnored)
{
    const SettingsCase& c = GetParam();
    // Set up before ReadTeraziSettings, which takes no path, and kept in scope until the end of
    // the test.
    sorvelin::test::TempStation station;
    // Tests for null rather than for empty, because only a null text stands for a missing file.
    if (!c.ini.isNull())
        station.writeSettings(c.ini);

    const TeraziSettings s = ReadTeraziSettings();
    EXPECT_EQ(s.agirlikOnekleri, c.weight);
    EXPECT_EQ(s.tutarOnekleri, c.price);
    EXPECT_EQ(s.urunKoduHane, c.urun);
    EXPECT_EQ(s.degerHane, c.deger);
    EXPECT_EQ(s.arama, c.arama);
    // Stops the test when the counts differ, since the loop below uses one index for both lists.
    ASSERT_EQ(s.uyarilar.size(), c.notesMention.size()) << s.uyarilar.join(u'\n').toStdString();
    for (qsizetype i = 0; i < c.notesMention.size(); ++i)
        EXPECT_TRUE(s.uyarilar.at(i).contains(c.notesMention.at(i))) << s.uyarilar.at(i).toStdString();
}

using sorvelin::test::SettingsText;

// Builds a settings file from the given Terazi keys on top of a database entry, so the section is
// never alone in the file. Keys are plain Latin-1 names, while values are decoded as UTF-8 because
// some hold Turkish letters, such as beş.
QString WithTerazi(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    SettingsText text = SettingsText().db(QStringLiteral("datayolu"), QStringLiteral("/srv/FIRMA1.FDB"));
    for (const auto& [key, value] : keys)
        text.set(QStringLiteral("Terazi"), QString::fromLatin1(key), QString::fromUtf8(value));
    // The builder converts to the QString return type here.
    return text;
}

// Notes come in a fixed order: weight list, price list, then the overlap, and an overlapping 28
// stays in both lists. Counts of 0 and 10 are numbers, so they are kept without a note, and it is
// the settings' enabled state that turns labels off for them. Text that is no whole number, such
// as 5.0, falls back to 5 with a note. The %3 case matters because chained QString::arg calls
// would take a %3 inserted by an earlier call for a placeholder and replace it.
INSTANTIATE_TEST_SUITE_P(
    Terazi, SettingsReading,
    ::testing::Values(
        SettingsCase{"no settings file", QString(), {}, {}, 5, 5, Arama::Onekli, {}},
        SettingsCase{"no Terazi section", WithTerazi({}), {}, {}, 5, 5, Arama::Onekli, {}},
        SettingsCase{"every key",
                     WithTerazi({{"agirlikonekleri", "28,27"},
                                 {"tutaronekleri", "29"},
                                 {"urunkoduhane", "4"},
                                 {"degerhane", "6"},
                                 {"arama", "kod"}}),
                     {"28", "27"},
                     {"29"},
                     4,
                     6,
                     Arama::Kod,
                     {}},
        SettingsCase{"section and key names in any case",
                     "[terazi]\nAGIRLIKONEKLERI=28\nArama=KOD\n",
                     {"28"},
                     {},
                     5,
                     5,
                     Arama::Kod,
                     {}},
        SettingsCase{"notes of both lists, then of the overlap",
                     WithTerazi({{"agirlikonekleri", "28,2A"}, {"tutaronekleri", "X9,29,28"}}),
                     {"28"},
                     {"29", "28"},
                     5,
                     5,
                     Arama::Onekli,
                     {"agirlikonekleri değerindeki '2A'", "tutaronekleri değerindeki 'X9'",
                      "28 ön eki hem ağırlık hem tutar"}},
        SettingsCase{"digit counts read as written, even when they cannot be used",
                     WithTerazi({{"agirlikonekleri", "28"}, {"urunkoduhane", "0"}, {"degerhane", "10"}}),
                     {"28"},
                     {},
                     0,
                     10,
                     Arama::Onekli,
                     {}},
        SettingsCase{"digit count not a number takes 5",
                     WithTerazi({{"agirlikonekleri", "28"}, {"urunkoduhane", "beş"}, {"degerhane", "5.0"}}),
                     {"28"},
                     {},
                     5,
                     5,
                     Arama::Onekli,
                     {"urunkoduhane değeri 'beş'", "degerhane değeri '5.0'"}},
        SettingsCase{"a value that looks like a placeholder is quoted as it is",
                     WithTerazi({{"agirlikonekleri", "28"}, {"urunkoduhane", "%3"}}),
                     {"28"},
                     {},
                     5,
                     5,
                     Arama::Onekli,
                     {"'%3' sayı değil; 5 kullanılıyor"}},
        SettingsCase{"unknown arama takes onekli",
                     WithTerazi({{"agirlikonekleri", "28"}, {"arama", "barkod"}}),
                     {"28"},
                     {},
                     5,
                     5,
                     Arama::Onekli,
                     {"arama değeri 'barkod' tanınmadı"}}));

// ---------------------------------------------------------------------------------------------------
// Amounts

struct AmountCase {
    const char* what;
    // The weight in grams, while the price beside it is per kilo, so the product has to be divided
    // by 1000.
    qint64 grams;
    double unitPrice;
    int decimals;
    double expected; // the literal's nearest double is what LabelAmount promises
};

void PrintTo(const AmountCase& c, std::ostream* os)
{
    *os << c.what;
}

class Amount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(Amount, shouldRoundTheExactDecimalProduct)
{
    const AmountCase& c = GetParam();
    // Compared exactly and without a tolerance on purpose. A result one binary step away from the
    // decimal literal would pass a near comparison and still be wrong here.
    EXPECT_EQ(LabelAmount(c.grams, c.unitPrice, c.decimals), c.expected);
}

// 1005 g at 1.00 is exactly 1.005, a half at two decimals, and goes up to 1.01; 1 g at 0.5 is
// 0.0005 and goes up to 0.001. The largest label gives 99.999 x 9999.99 = 999989.00001, which
// loses its tail at two and at three decimals. In the last case 40 decimals count as 18, so
// 1.5e-18 is again a half and becomes 2e-18. A count of -1 rounds as 0 does, from 143.5644 to 144.
INSTANTIATE_TEST_SUITE_P(
    WeightTimesPrice, Amount,
    ::testing::Values(AmountCase{"0.756 kg x 189.90 = 143.5644", 756, 189.90, 2, 143.56},
                      AmountCase{"0.756 kg x 189.90, no decimals", 756, 189.90, 0, 144},
                      AmountCase{"0.756 kg x 189.90, three decimals", 756, 189.90, 3, 143.564},
                      AmountCase{"1.005 kg x 10.00", 1005, 10.00, 2, 10.05},
                      // 1.005 is 1.00499999999999989... in binary: rounding the double would give 1.00.
                      AmountCase{"exact half: 1.005 kg x 1.00", 1005, 1.00, 2, 1.01},
                      AmountCase{"exact half: 2.675 kg x 1.00", 2675, 1.00, 2, 2.68},
                      AmountCase{"exact half at no decimals", 500, 1.00, 0, 1},
                      AmountCase{"exact half at three decimals", 1, 0.5, 3, 0.001},
                      // 0.00001: the shop sees 0,00 for this gram, at the price display's usual two decimals.
                      AmountCase{"0.001 kg x 0.01, two decimals", 1, 0.01, 2, 0},
                      AmountCase{"0.001 kg x 0.01, five decimals", 1, 0.01, 5, 0.00001},
                      AmountCase{"largest label: 99.999 kg x 9999.99", 99999, 9999.99, 2, 999989.00},
                      AmountCase{"largest label, three decimals", 99999, 9999.99, 3, 999989.000},
                      AmountCase{"largest label, no decimals", 99999, 9999.99, 0, 999989},
                      AmountCase{"price with a binary tail: 0.1 + 0.2", 1000, 0.1 + 0.2, 2, 0.30},
                      AmountCase{"whole kilos of a round price", 3000, 120, 0, 360},
                      AmountCase{"large price, no rounding needed", 2000, 1.5e20, 2, 3e20},
                      AmountCase{"negative price (a return)", 756, -189.90, 2, -143.56},
                      AmountCase{"zero weight", 0, 189.90, 2, 0}, AmountCase{"zero price", 756, 0, 2, 0},
                      AmountCase{"tiny price rounds to nothing", 99999, 1e-300, 2, 0},
                      AmountCase{"negative decimals as none", 756, 189.90, -1, 144},
                      AmountCase{"decimals beyond the mask's 18 as 18", 1, 1.5e-15, 40, 2e-18}));

TEST(AmountText, shouldFormatWithoutABinaryArtefact)
{
    // The window writes the amount with its price mask; what a customer reads must be the decimal result.
    const QString mask = QStringLiteral("###,###0.00 $");
    // The decimals given to LabelAmount match the places in the mask, so the amount is already
    // rounded when the mask is applied. The three-decimal check further down changes both
    // together.
    EXPECT_EQ(FormatNumberMask(mask, LabelAmount(756, 189.90, 2), TurkishRecord()), "143,56 $");
    EXPECT_EQ(FormatNumberMask(mask, LabelAmount(1005, 1.00, 2), TurkishRecord()), "1,01 $");
    // Six whole digits make the grouping dot appear beside the decimal comma.
    EXPECT_EQ(FormatNumberMask(mask, LabelAmount(99999, 9999.99, 2), TurkishRecord()), "999.989,00 $");
    EXPECT_EQ(FormatNumberMask(mask, LabelAmount(1, 0.01, 2), TurkishRecord()), "0,00 $");
    EXPECT_EQ(
        FormatNumberMask(QStringLiteral("###,###0.000 $"), LabelAmount(756, 189.90, 3), TurkishRecord()),
        "143,564 $");
}

TEST(AmountNotANumber, shouldPassAnUnusablePriceOn)
{
    // NaN does not compare equal even to itself, so an equality check could never pass; infinity
    // does, and is compared directly below.
    EXPECT_TRUE(std::isnan(LabelAmount(756, std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(LabelAmount(756, std::numeric_limits<double>::infinity(), 2),
              std::numeric_limits<double>::infinity());
}

struct GramsCase {
    const char* what;
    // The amount printed on a price label, in hundredths of the currency unit that the price per
    // kilo is given in.
    qint64 kurus;
    double unitPrice;
    // Empty means no weight can be given. That is not the same as 0, which is a real answer for a
    // zero amount or a very high price.
    std::optional<qint64> expected;
};

void PrintTo(const GramsCase& c, std::ostream* os)
{
    *os << c.what;
}

class Grams : public ::testing::TestWithParam<GramsCase> {};

TEST_P(Grams, shouldGiveTheWeightAPriceLabelImplies)
{
    const GramsCase& c = GetParam();
    // Grams are kurus x 10 / price per kilo, rounded to a whole gram: 14356 x 10 / 189.90 is about
    // 755.98, giving 756. This is the way back from the amount cases, where 756 g at 189.90 came
    // to 143.56.
    EXPECT_EQ(ImpliedGrams(c.kurus, c.unitPrice), c.expected);
}

// 5 kurus at 100.00 is 0.5 g and rounds up to 1, while 4 kurus is 0.4 g and gives 0. 99999 kurus
// at 1e-30 comes to about 1e36 grams, far beyond what qint64 holds, so the result is empty rather
// than an overflowed number. A zero, NaN or infinite price gives no weight either, but a negative
// price gives a negative one.
INSTANTIATE_TEST_SUITE_P(
    PriceOverUnitPrice, Grams,
    ::testing::Values(GramsCase{"143.56 at 189.90 a kilo", 14356, 189.90, 756},
                      GramsCase{"10.00 at 10.00 a kilo", 1000, 10.00, 1000},
                      GramsCase{"exact half a gram rounds up: 0.05 at 100.00", 5, 100.00, 1},
                      GramsCase{"just under half a gram", 4, 100.00, 0},
                      GramsCase{"largest label at the smallest price", 99999, 0.01, 99999000},
                      GramsCase{"price with a binary tail", 30, 0.1 + 0.2, 1000},
                      GramsCase{"zero amount", 0, 189.90, 0},
                      GramsCase{"negative price", 14356, -189.90, -756},
                      GramsCase{"huge price: nothing to weigh", 1, 1e30, 0},
                      GramsCase{"too many grams to hold", 99999, 1e-30, std::nullopt},
                      GramsCase{"zero price", 14356, 0.0, std::nullopt},
                      GramsCase{"NaN price", 14356, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                      GramsCase{"infinite price", 14356, std::numeric_limits<double>::infinity(),
                                std::nullopt}));

// ---------------------------------------------------------------------------------------------------
// Weight text

struct WeightCase {
    const char* what;
    qint64 grams;
    // Written after the number exactly as given, with a blank between them; an empty unit leaves
    // out the blank too.
    QString unit;
    QString expected;
};

void PrintTo(const WeightCase& c, std::ostream* os)
{
    *os << c.what;
}

class Weight : public ::testing::TestWithParam<WeightCase> {};

TEST_P(Weight, shouldWriteKilosWithThreeDecimalsAndTheUnit)
{
    const WeightCase& c = GetParam();
    EXPECT_EQ(WeightText(c.grams, c.unit, TurkishRecord()), c.expected);
}

// For -50 grams the whole kilos are 0, and a zero carries no sign, so the minus has to survive
// separately to give -0,050. 1234567 grams gives 1234,567 with no grouping dot, unlike the amounts
// above.
INSTANTIATE_TEST_SUITE_P(Kilos, Weight,
                         ::testing::Values(WeightCase{"label weight", 756, "KG", "0,756 KG"},
                                           WeightCase{"no unit, no blank", 756, "", "0,756"},
                                           WeightCase{"unit as the card has it", 1500, "kg", "1,500 kg"},
                                           WeightCase{"largest label", 99999, "KG", "99,999 KG"},
                                           WeightCase{"zero", 0, "KG", "0,000 KG"},
                                           WeightCase{"one gram", 1, "KG", "0,001 KG"},
                                           WeightCase{"negative", -50, "KG", "-0,050 KG"},
                                           WeightCase{"no grouping in kilos", 1234567, "KG", "1234,567 KG"}));

TEST(WeightSeparator, shouldUseTheProcessWideDecimalSeparator)
{
    // Called without a settings record, so the expected comma comes from the process-wide settings
    // and not from TurkishRecord.
    EXPECT_EQ(WeightText(756, "KG"), "0,756 KG");
    // A copy, because the shared record is const and the other tests rely on its comma.
    TFormatSettings point = TurkishRecord();
    point.DecimalSeparator = u'.';
    EXPECT_EQ(WeightText(756, "KG", point), "0.756 KG");
}

} // namespace
