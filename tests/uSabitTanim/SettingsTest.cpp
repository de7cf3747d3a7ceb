// SPDX-License-Identifier: MIT
#include "uSabitTanim/Settings.h"

#include "core/Error.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using sorvelin::test::TempStation;

namespace {

// Base name without extension: SettingsPath adds the .ini, so these tests work on dvayarlar.ini.
const QString kBase = QStringLiteral("dvayarlar");
const QString kDatabase = QStringLiteral("DatabaseName");
const QString kSorvelin = QStringLiteral("Sorvelin");

// Lists hidden and system entries too, so that a temporary or lock file left beside the settings
// would show up in the comparison. Sorting by name makes the result comparable with a fixed list.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// ---- yes/no codes and trimming ------------------------------------------------------------------------

struct CodeCase {
    // The text to judge. An empty literal becomes an empty QString, which is the case that brings
    // defaultCode into play.
    const char16_t* code;
    const char16_t* defaultCode;
    bool expected;
};

class CodeToBoolTest : public ::testing::TestWithParam<CodeCase> {};

// The whole text has to match and nothing is trimmed here: ' E' and 'Evet' both mean no. Values
// that come through ReadSetting have already lost their outer blanks, so a padded code in the file
// still works.
TEST_P(CodeToBoolTest, shouldSayYesExactlyForEAndLowerEAndOne)
{
    const CodeCase& c = GetParam();
    EXPECT_EQ(CodeToBool(QString::fromUtf16(c.code), QString::fromUtf16(c.defaultCode)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeToBoolTest,
    ::testing::Values(CodeCase{u"E", u"", true}, CodeCase{u"e", u"", true}, CodeCase{u"1", u"", true},
                      CodeCase{u"H", u"", false}, CodeCase{u"h", u"", false}, CodeCase{u"0", u"", false},
                      CodeCase{u"Y", u"", false}, CodeCase{u"Evet", u"", false}, CodeCase{u"EE", u"", false},
                      CodeCase{u" E", u"", false}, CodeCase{u"E ", u"", false}, CodeCase{u"1 ", u"", false},
                      // an empty code takes the default, which is judged the same way
                      CodeCase{u"", u"E", true}, CodeCase{u"", u"e", true}, CodeCase{u"", u"1", true},
                      CodeCase{u"", u"H", false}, CodeCase{u"", u"", false},
                      // a code that is not empty ignores the default
                      CodeCase{u"H", u"E", false}, CodeCase{u" ", u"E", false}));

TEST(BoolToCodeTest, shouldStoreOneLetterThatReadsBackTheSame)
{
    EXPECT_EQ(BoolToCode(true), QStringLiteral("E"));
    EXPECT_EQ(BoolToCode(false), QStringLiteral("H"));
    for (const bool flag : {true, false}) {
        // Each flag is read back with both defaults. If the stored letter were not recognised as a
        // code of its own, one of the two would fail: true with default 'H' would come back as
        // false.
        EXPECT_EQ(CodeToBool(BoolToCode(flag), QStringLiteral("H")), flag);
        EXPECT_EQ(CodeToBool(BoolToCode(flag), QStringLiteral("E")), flag);
    }
}

// The limit is the character code, not what Unicode calls a space. Code 32 and below go, '!' (33)
// stays, and so does the no-break space (U+00A0, code 160). A tab between two words is kept, and
// text made of such codes alone becomes empty.
TEST(TrimControlTest, shouldDropCodesUpTo32AtBothEndsOnly)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral(" \t\r\n Fiyat \x01\x1F"), QStringLiteral("Fiyat")},
        {QStringLiteral("\nSatış\tFiyatı\r\n"), QStringLiteral("Satış\tFiyatı")},
        {QStringLiteral(" \t\r\n"), QString()},
        {QString(), QString()},
        {QStringLiteral("!x!"), QStringLiteral("!x!")},                     // 33 stays
        {QStringLiteral("\u00A0x\u00A0"), QStringLiteral("\u00A0x\u00A0")}, // above 32
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimControl(c.text), c.expected) << c.text.toStdString();
}

// ---- where the file is --------------------------------------------------------------------------------

TEST(ExecutableFolderTest, shouldBeTheRunningProgramsFolderUnlessOverridden)
{
    const QString own = QCoreApplication::applicationDirPath() + u'/';
    EXPECT_EQ(ExecutableFolder(), own);

    // A folder given without a closing slash gets one, and one that has it gets no second.
    // SettingsPath then adds its own separator, which is why the expected path below has two in a
    // row.
    OverrideExecutableFolder(QStringLiteral("/kiosk"));
    EXPECT_EQ(ExecutableFolder(), QStringLiteral("/kiosk/"));
    EXPECT_EQ(SettingsPath(kBase), QStringLiteral("/kiosk//dvayarlar.ini"));
    OverrideExecutableFolder(QStringLiteral("/kiosk/"));
    EXPECT_EQ(ExecutableFolder(), QStringLiteral("/kiosk/"));

    // An empty folder removes the override. It is set through a free function and outlasts this
    // test's scope, so leaving it in place would send later tests in the same process to /kiosk.
    OverrideExecutableFolder(QString());
    EXPECT_EQ(ExecutableFolder(), own);
}

TEST(SettingsFileTest, shouldReachDvayarlarIniInTheFolderThroughADoubledSeparator)
{
    TempStation station;
    EXPECT_EQ(SettingsPath(kBase), station.folder() + QStringLiteral("/dvayarlar.ini"));

    WriteSetting(kBase, kDatabase, QStringLiteral("datayolu"), QStringLiteral("/srv/veri"));

    // The single entry shows that the path with two separators reaches the same file and that
    // writing leaves nothing else behind.
    EXPECT_EQ(folderEntries(station.folder()), QStringList{QStringLiteral("dvayarlar.ini")});
    // Writing to a missing file creates it together with the section header, and lines end in CR
    // LF.
    EXPECT_EQ(station.readSettings(), QStringLiteral("[DatabaseName]\r\ndatayolu=/srv/veri\r\n"));
    EXPECT_EQ(ReadSetting(kBase, kDatabase, QStringLiteral("datayolu")), QStringLiteral("/srv/veri"));
}

// ---- reading and writing ------------------------------------------------------------------------------

TEST(SettingsFileTest, shouldReadEmptyForEveryKeyOfAMissingFile)
{
    TempStation station;
    const std::pair<QString, QString> keys[] = {
        {kDatabase, QStringLiteral("server")},
        {kDatabase, QStringLiteral("datayolu")},
        {kDatabase, QStringLiteral("port")},
        {QStringLiteral("genel"), QStringLiteral("bolgedil_kontrol_et")},
        {QStringLiteral("OndalikHane"), QStringLiteral("fiyathanesi")},
        {kSorvelin, QStringLiteral("fiyatgoster0")},
    };
    // QString compares a null and an empty string as equal, so this asks for no text and does not
    // tell the two apart.
    for (const auto& [section, key] : keys)
        EXPECT_EQ(ReadSetting(kBase, section, key), QString()) << key.toStdString();
    // Reading must not create the file as a side effect.
    EXPECT_TRUE(folderEntries(station.folder()).isEmpty());
}

// Nothing is cached: a change by anyone shows at the next read.
TEST(SettingsFileTest, shouldSeeTheFileAsItIsNowOnEveryRead)
{
    TempStation station;
    station.writeSettings(QStringLiteral("[DatabaseName]\r\nserver=kasa1\r\n"));
    EXPECT_EQ(ReadSetting(kBase, kDatabase, QStringLiteral("server")), QStringLiteral("kasa1"));
    station.writeSettings(QStringLiteral("[DatabaseName]\r\nserver=kasa2\r\n"));
    EXPECT_EQ(ReadSetting(kBase, kDatabase, QStringLiteral("server")), QStringLiteral("kasa2"));
    WriteSetting(kBase, kDatabase, QStringLiteral("server"), QStringLiteral("kasa3"));
    EXPECT_EQ(ReadSetting(kBase, kDatabase, QStringLiteral("server")), QStringLiteral("kasa3"));
}

// Converting belongs to the readers; here a port is whatever text stands in the file, trimmed.
TEST(SettingsFileTest, shouldReadPortStyleValuesAsText)
{
    TempStation station;
    for (const QString& value : {QStringLiteral("3051"), QStringLiteral("abc"), QStringLiteral("0"),
                                 QStringLiteral("-5"), QStringLiteral("  3051 ")}) {
        station.writeSettings(QStringLiteral("[DatabaseName]\r\nport=") + value + QStringLiteral("\r\n"));
        // Four of the five values are the same after trimming; '  3051 ' has to come back as
        // '3051'.
        EXPECT_EQ(ReadSetting(kBase, kDatabase, QStringLiteral("port")), value.trimmed());
    }
}

// The one reader of whole-number settings (the port, the price decimals): an absent or empty value and a
// value that is not a whole number each take their own fallback.
struct IntCase {
    // No line at all and a line with nothing after the equals sign are separate rows, since both
    // must lead to the same fallback.
    const char* line; // the line under [DatabaseName], or nullptr for no line at all
    int expected;
};

class IntSettingTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntSettingTest, shouldReadAWholeNumberOrTheFallbackForItsCase)
{
    TempStation station;
    const IntCase& c = GetParam();
    station.writeSettings(QStringLiteral("[DatabaseName]\r\n") +
                          (c.line ? QString::fromUtf8(c.line) + QStringLiteral("\r\n") : QString()));
    // The two fallbacks differ from each other and from the numbers in the table, so the result
    // shows which way was taken: 7 for absent or empty, -1 for text that is not a whole number.
    EXPECT_EQ(sorvelin::ReadIntSetting(kBase, kDatabase, QStringLiteral("port"), 7, -1), c.expected);
}

// The whole value has to be a number: 3051x and 12.5 give -1 and not 3051 or 12. 99999999999 does
// not fit a 32-bit int and counts as no number either. Zero and -5 pass, so a caller that needs a
// range has to check it.
INSTANTIATE_TEST_SUITE_P(Values, IntSettingTest,
                         ::testing::Values(IntCase{nullptr, 7}, IntCase{"port=", 7}, IntCase{"port=  ", 7},
                                           IntCase{"port=3051", 3051}, IntCase{"port=  3051 ", 3051},
                                           IntCase{"port=0", 0}, IntCase{"port=-5", -5},
                                           IntCase{"port=abc", -1}, IntCase{"port=12.5", -1},
                                           IntCase{"port=3051x", -1}, IntCase{"port=99999999999", -1}));

TEST(SettingsFileTest, shouldFindAndUpdateInPlaceNamesWrittenInAnotherCase)
{
    TempStation station;
    station.writeSettings(QStringLiteral("[sorvelin]\r\nFIYATBASLIK1=Kart\r\n"));
    EXPECT_EQ(ReadSetting(kBase, kSorvelin, QStringLiteral("fiyatbaslik1")), QStringLiteral("Kart"));
    // The name is passed in lower case but the file keeps its own spelling. If the lookup
    // respected case, this would add a second section and key instead of changing the value.
    WriteSetting(kBase, kSorvelin, QStringLiteral("fiyatbaslik1"), QStringLiteral("Nakit"));
    EXPECT_EQ(station.readSettings(), QStringLiteral("[sorvelin]\r\nFIYATBASLIK1=Nakit\r\n"));
}

// The settings dialog writes these fifteen keys, in this order, on every save.
void saveLikeTheDialog(const QString& folder, const QString& caption0, bool show)
{
    WriteSetting(kBase, kDatabase, QStringLiteral("datayolu"), folder);
    WriteSetting(kBase, kDatabase, QStringLiteral("veritabaniadi"), QStringLiteral("FIRMA1"));
    WriteSetting(kBase, kDatabase, QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    WriteSetting(kBase, kSorvelin, QStringLiteral("fiyatbaslik0"), caption0);
    // Captions 1 to 5 here, after caption 0 above, and flags 0 to 5 below: with the three database
    // keys that makes 3 + 6 + 6 = 15 lines.
    for (int i = 1; i <= 5; ++i)
        WriteSetting(kBase, kSorvelin, QStringLiteral("fiyatbaslik%1").arg(i),
                     QStringLiteral("Fiyatı%1").arg(i));
    for (int i = 0; i <= 5; ++i)
        WriteSetting(kBase, kSorvelin, QStringLiteral("fiyatgoster%1").arg(i), BoolToCode(show));
}

TEST(SettingsFileTest, shouldLeaveOneLinePerKeyWhenSavingTwiceAndKeepHandSetKeys)
{
    TempStation station;
    // One section the dialog also writes to and one it does not touch, so that both merging into a
    // section and leaving one alone are covered.
    const QString handSet = QStringLiteral("[DatabaseName]\r\nusername=SYSDBA\r\nport=3051\r\n"
                                           "[genel]\r\nbolgedil_kontrol_et=E\r\n");
    station.writeSettings(handSet);

    // The first save adds the keys and the second has to replace them. Folder, first caption and
    // flags differ between the two, so a value left from the first would be noticed.
    saveLikeTheDialog(QStringLiteral("/veri/eski"), QStringLiteral("Fiyat"), false);
    saveLikeTheDialog(QStringLiteral("/veri/yeni"), QStringLiteral("  Satış Fiyatı  "), true);

    const QStringList lines = station.readSettings().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList names;
    // Takes the text before the first equals sign. A section header has none and comes through
    // whole, so a repeated section is caught as well as a repeated key.
    for (const QString& line : lines)
        names << line.section(u'=', 0, 0);
    names.sort();
    // removeDuplicates returns how many entries it took out, so 0 means that each name stands
    // once.
    EXPECT_EQ(names.removeDuplicates(), 0) << names.join(u' ').toStdString();
    EXPECT_EQ(lines.size(), 21); // 3 sections, 3 hand-set keys, 15 saved keys
    // New keys join the end of their existing section, after the hand-set port and ahead of
    // [genel].
    EXPECT_TRUE(station.readSettings().startsWith(
        QStringLiteral("[DatabaseName]\r\nusername=SYSDBA\r\nport=3051\r\ndatayolu=/veri/yeni\r\n")));
    EXPECT_TRUE(station.readSettings().contains(QStringLiteral("[genel]\r\nbolgedil_kontrol_et=E\r\n")));

    // A caption is stored with its blanks and read without them.
    EXPECT_TRUE(station.readSettings().contains(QStringLiteral("\r\nfiyatbaslik0=  Satış Fiyatı  \r\n")));
    EXPECT_EQ(ReadSetting(kBase, kSorvelin, QStringLiteral("fiyatbaslik0")), QStringLiteral("Satış Fiyatı"));
    EXPECT_EQ(ReadSetting(kBase, kDatabase, QStringLiteral("datayolu")), QStringLiteral("/veri/yeni"));
    // With an empty default a missing key would read as no, so yes proves that the second save's
    // 'E' is in the file.
    EXPECT_TRUE(CodeToBool(ReadSetting(kBase, kSorvelin, QStringLiteral("fiyatgoster3")), QString()));
    EXPECT_EQ(folderEntries(station.folder()), QStringList{QStringLiteral("dvayarlar.ini")});
}

TEST(SettingsFileTest, shouldFailNamingAReadOnlyFileAndKeepEarlierWrites)
{
    TempStation station;
    // Writes a second settings file first, to show below that a later failure elsewhere does not
    // undo it.
    WriteSetting(QStringLiteral("diger"), kSorvelin, QStringLiteral("fiyatbaslik0"), QStringLiteral("Önce"));
    station.writeSettings(QStringLiteral("[DatabaseName]\r\ndatayolu=/veri\r\n"));
    // ASSERT stops the test here if the permissions cannot be changed; the write would then
    // succeed and the rest would say nothing about the error.
    ASSERT_TRUE(QFile::setPermissions(station.settingsFile(), QFile::ReadOwner | QFile::ReadGroup));

    try {
        WriteSetting(kBase, kDatabase, QStringLiteral("datayolu"), QStringLiteral("/baska"));
        // Reached just when WriteSetting returns normally. ADD_FAILURE does not throw, so the
        // handler below does not see it and the remaining checks still run.
        ADD_FAILURE() << "read-only settings file was written";
    } catch (const sorvelin::Error& e) {
        EXPECT_TRUE(e.message().contains(SettingsPath(kBase))) << e.what();
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ayar dosyasına yazılamadı: "))) << e.what();
    }

    EXPECT_EQ(station.readSettings(), QStringLiteral("[DatabaseName]\r\ndatayolu=/veri\r\n"));
    EXPECT_EQ(ReadSetting(QStringLiteral("diger"), kSorvelin, QStringLiteral("fiyatbaslik0")),
              QStringLiteral("Önce"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The list also shows that the failed write left no extra file.
    EXPECT_EQ(folderEntries(station.folder()),
              (QStringList{QStringLiteral("diger.ini"), QStringLiteral("dvayarlar.ini")}));
}

} // namespace
