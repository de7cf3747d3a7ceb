// SPDX-License-Identifier: MIT
#include "platform/IniFile.h"
#include "core/Error.h"
#include "platform/PlatformTestHelpers.h"
#include "support/CaseName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <ostream>
#include <sys/stat.h>

using sorvelin::ini::ReadValue;
using sorvelin::test::CaseName;
using sorvelin::test::Cp1254;
using sorvelin::test::Utf16le;
using sorvelin::ini::WriteValue;

namespace {

// Checks ReadValue and WriteValue on real files in a temporary folder, comparing raw bytes as well
// as the values read back. The fixture supplies one path in a folder of its own: put() lays down
// the starting bytes, the test calls the functions under test, then bytes() and folderEntries()
// show what is left on disk. The parameterised suites below derive from it and take their inputs
// from case tables. googletest builds a new fixture for each test, so files do not carry over
// between tests, though they do between the rounds of a loop inside one test.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path() const { return dir_.filePath(QStringLiteral("ayar.ini")); }

    // An ASSERT in here leaves just this helper, not the calling test, which goes on after the
    // recorded failure. The file closes when the function returns, so the bytes are on disk before
    // the next call reads them.
    void put(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A file that is missing or cannot be opened gives an empty array, the same result as an empty
    // file; use folderEntries() to tell them apart.
    QByteArray bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Everything in the folder, hidden files included: a leftover temporary file shows up here.
    QStringList folderEntries() const
    {
        // Sorting by name gives a fixed order, so the result can be compared with a literal list.
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir_;
};

// Test names come from the case tables.
// Failures name the case instead of dumping its bytes.
template <typename Case>
requires requires(const Case& c)
{
    // The constraint keeps this template away from types without a name member. googletest finds
    // the overload by argument-dependent lookup, which works because the case structs live in this
    // same namespace.
    c.name;
}
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// ---- reading ---------------------------------------------------------------------------------------------

struct ReadCase {
    // Ends up in the test's name, where googletest accepts letters, digits and underscores and
    // wants no duplicates within a suite.
    const char* name;
    const char* file; // UTF-8
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, shouldDeliverTheValueAsWindowsWould)
{
    const ReadCase& c = GetParam();
    // Built from a C string, so the contents end at the first zero byte; a table row cannot hold
    // UTF-16 text.
    put(QByteArray(c.file));
    EXPECT_EQ(ReadValue(path(), QString::fromUtf16(c.section), QString::fromUtf16(c.key)).toStdString(),
              QString::fromUtf16(c.expected).toStdString());
}

// Rows with a rule behind them: blanks go first and then one matching pair of quotes, so ""v""
// reads as "v" and blanks inside the quotes survive. A line "k" without "=" counts as the key with
// an empty value and hides a later k=2. The first matching section is the one searched: with b=2
// in a second [s], the key b reads empty. A line such as "[broken" does not end the section it
// stands in.
const ReadCase kReadCases[] = {
    {"plain", "[S]\nk=v\n", u"S", u"k", u"v"},
    {"blanksAroundNameAndValue", "[S]\n  k \t=  v x  \n", u"S", u"k", u"v x"},
    {"onlyTheFirstEqualsSplits", "[S]\nk=a=b\n", u"S", u"k", u"a=b"},
    {"doubleQuotesStrippedAfterTrimming", "[S]\nk= \"  v  \" \n", u"S", u"k", u"  v  "},
    {"singleQuotesStripped", "[S]\nk='v'\n", u"S", u"k", u"v"},
    {"onlyOnePairStripped", "[S]\nk=\"\"v\"\"\n", u"S", u"k", u"\"v\""},
    {"unmatchedQuotesKept", "[S]\nk=\"v'\n", u"S", u"k", u"\"v'"},
    {"loneQuoteKept", "[S]\nk=\"\n", u"S", u"k", u"\""},
    {"emptyQuotes", "[S]\nk=\"\"\n", u"S", u"k", u""},
    {"emptyValue", "[S]\nk=\n", u"S", u"k", u""},
    {"sectionAndKeyIgnoreCase", "[sorvelin]\nFIYATBASLIK1=Kart\n", u"Sorvelin", u"fiyatbaslik1", u"Kart"},
    {"caseFoldingCoversTurkishLetters", "[ŞUBE]\nÇarpan=2\n", u"şube", u"çARPAN", u"2"},
    {"requestedNamesTrimmed", "[S]\nk=v\n", u" S ", u"\tk ", u"v"},
    {"sectionNameTrimmed", "  [ S ]  \nk=v\n", u"S", u"k", u"v"},
    {"crlfLines", "[S]\r\nk=v\r\n", u"S", u"k", u"v"},
    {"lastLineWithoutNewline", "[S]\nk=v", u"S", u"k", u"v"},
    {"missingKey", "[S]\nk=v\n", u"S", u"x", u""},
    {"missingSection", "[S]\nk=v\n", u"T", u"k", u""},
    {"keyOfAnotherSection", "[A]\nk=1\n[S]\nx=2\n", u"S", u"k", u""},
    {"keyBeforeAnySection", "k=1\n[S]\n", u"S", u"k", u""},
    {"firstKeyWins", "[S]\nk=1\nK=2\n", u"S", u"k", u"1"},
    {"firstSectionWins", "[S]\na=1\n[s]\nb=2\n", u"S", u"b", u""},
    {"firstSectionStillRead", "[S]\na=1\n[s]\na=2\n", u"S", u"a", u"1"},
    {"commentsIgnored", "[S]\n;k=1\n  ; k=2\nk=3\n", u"S", u"k", u"3"},
    {"lineWithoutEqualsReadsEmpty", "[S]\nk\nk=2\n", u"S", u"k", u""},
    {"unclosedBracketLineKeepsSection", "[S]\n[broken\nk=v\n", u"S", u"k", u"v"},
    {"textAfterClosingBracketIgnored", "[S] ; main\nk=v\n", u"S", u"k", u"v"},
    {"utf8Bom", "\xEF\xBB\xBF[S]\nk=Satış Fiyatı\n", u"S", u"k", u"Satış Fiyatı"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases), CaseName());

// A missing file, a folder in place of a file and a missing parent folder give an empty value; an
// exception from any of these calls would fail the test.
TEST_F(IniFileTest, shouldReadEmptyWhenThereIsNoFileToRead)
{
    EXPECT_EQ(ReadValue(path(), QStringLiteral("S"), QStringLiteral("k")), QString());
    EXPECT_EQ(ReadValue(dir_.path(), QStringLiteral("S"), QStringLiteral("k")), QString()); // a folder
    EXPECT_EQ(
        ReadValue(dir_.filePath(QStringLiteral("no/such.ini")), QStringLiteral("S"), QStringLiteral("k")),
        QString());
}

// Reading hands over at most 2047 UTF-16 units while the file keeps the full text, so a long value
// does not come back as it was written.
TEST_F(IniFileTest, shouldWriteLongValuesWholeAndReadThemCut)
{
    const QString emoji = QStringLiteral("😀"); // two UTF-16 units
    struct Case {
        QString value;
        QString expected;
    };
    // In the third row 2049 units are stored, the two quotes come off and exactly 2047 remain, so
    // nothing is cut. In the last row the limit falls after the first half of the emoji, at unit
    // 2047; that half is dropped and 2046 letters remain.
    const Case cases[] = {
        {QString(3000, u'ş'), QString(2047, u'ş')},
        {QString(2047, u'x'), QString(2047, u'x')},
        // Quotes come off before the cut.
        {u'"' + QString(2047, u'x') + u'"', QString(2047, u'x')},
        // A cut through a character drops the half.
        {QString(2046, u'a') + emoji + QString(10, u'b'), QString(2046, u'a')},
    };
    for (const Case& c : cases) {
        // The first round creates the file with CRLF; the later ones replace the value in the same
        // line, which keeps that ending.
        WriteValue(path(), QStringLiteral("S"), QStringLiteral("k"), c.value);
        EXPECT_TRUE(bytes().contains("k=" + c.value.toUtf8() + "\r\n"));
        EXPECT_EQ(ReadValue(path(), QStringLiteral("S"), QStringLiteral("k")), c.expected)
            << c.value.size() << " units written";
    }
}

// ---- writing ---------------------------------------------------------------------------------------------

struct EditCase {
    const char* name;
    const char* before; // UTF-8 bytes of the file
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    // The whole file, byte for byte, so a change to any other line or line ending fails the case.
    const char* after;
    // Differs from value where reading strips blanks or quotes: " Satış Fiyatı " is stored with
    // its blanks and read without them.
    const char16_t* readBack;
};

class IniEditTest : public IniFileTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(IniEditTest, shouldChangeOnlyTheOneLine)
{
    const EditCase& c = GetParam();
    put(QByteArray(c.before));
    const QString section = QString::fromUtf16(c.section);
    const QString key = QString::fromUtf16(c.key);
    WriteValue(path(), section, key, QString::fromUtf16(c.value));
    EXPECT_EQ(bytes().toStdString(), std::string(c.after));
    EXPECT_EQ(ReadValue(path(), section, key).toStdString(), QString::fromUtf16(c.readBack).toStdString());
    // One entry means that no temporary or backup file stayed behind.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("ayar.ini")});
}

// Replacing keeps what stands before "=" and drops the rest of the line: "  FIYATBASLIK1 = eski "
// becomes "  FIYATBASLIK1 =yeni". A key line without "=" loses its trailing blanks before "=v" is
// added. A new key goes after the last filled line of its section, comments counted as filled, so
// the blank lines before the next section stay there. Added lines follow the file's line ending,
// or CRLF when it has none to follow, and a missing final newline is supplied first.
const EditCase kEditCases[] = {
    {"emptyFileGetsCrlf", "", u"S", u"k", u"v", "[S]\r\nk=v\r\n", u"v"},
    {"replaceKeepsKeySpellingAndOtherLines",
     "; baş\r\n[Sorvelin]\r\n  FIYATBASLIK1 = eski \r\nodd line\t \r\n=novalue\r\n\r\n[Diger]\r\nx=1\r\n",
     u"Sorvelin", u"fiyatbaslik1", u"yeni",
     "; baş\r\n[Sorvelin]\r\n  FIYATBASLIK1 =yeni\r\nodd line\t \r\n=novalue\r\n\r\n[Diger]\r\nx=1\r\n",
     u"yeni"},
    {"replaceInLowerCaseSection", "[sorvelin]\nFIYATBASLIK1=a\n", u"Sorvelin", u"fiyatbaslik1", u"b",
     "[sorvelin]\nFIYATBASLIK1=b\n", u"b"},
    {"replaceFirstOfDuplicateKeys", "[S]\nk=1\nk=2\n", u"S", u"k", u"3", "[S]\nk=3\nk=2\n", u"3"},
    {"replaceKeepsEachLinesOwnEnding", "[A]\r\na=1\nodd\r\n[B]\n", u"A", u"a", u"2",
     "[A]\r\na=2\nodd\r\n[B]\n", u"2"},
    {"keyWithoutEqualsGetsValue", "[A]\n  key  \nz=1\n", u"A", u"KEY", u"v", "[A]\n  key=v\nz=1\n", u"v"},
    {"appendAfterLastFilledLine", "[A]\r\na=1\r\n; not\r\n\r\n\r\n[B]\r\nb=2\r\n", u"A", u"c", u"3",
     "[A]\r\na=1\r\n; not\r\nc=3\r\n\r\n\r\n[B]\r\nb=2\r\n", u"3"},
    {"appendToEmptySection", "[A]\n\n[B]\n", u"A", u"a", u"1", "[A]\na=1\n\n[B]\n", u"1"},
    {"appendToFirstOfDuplicateSections", "[S]\na=1\n[S]\nb=2\n", u"s", u"c", u"3",
     "[S]\na=1\nc=3\n[S]\nb=2\n", u"3"},
    {"newSectionUsesLf", "[A]\na=1\n", u"B", u"b", u"2", "[A]\na=1\n[B]\nb=2\n", u"2"},
    {"newSectionAfterMissingNewline", "[A]\na=1", u"B", u"b", u"2", "[A]\na=1\n[B]\nb=2\n", u"2"},
    {"newKeyAfterMissingNewline", "[A]\na=1", u"A", u"b", u"2", "[A]\na=1\nb=2\n", u"2"},
    {"replaceLastLineWithoutNewline", "[A]\na=1", u"A", u"a", u"2", "[A]\na=2\n", u"2"},
    {"singleLineWithoutNewlineUsesCrlf", "[A]", u"A", u"b", u"2", "[A]\r\nb=2\r\n", u"2"},
    {"valueWrittenUnchanged", "[S]\n", u"S", u"k", u" Satış Fiyatı ", "[S]\nk= Satış Fiyatı \n",
     u"Satış Fiyatı"},
    {"quotedValueWrittenUnchanged", "[S]\n", u"S", u"k", u"'a b'", "[S]\nk='a b'\n", u"a b"},
    {"namesWrittenTrimmed", "", u" S ", u" k\t", u"v", "[S]\r\nk=v\r\n", u"v"},
    {"portStyleValueIsText", "[DatabaseName]\r\nport=3050\r\n", u"DatabaseName", u"port", u"abc",
     "[DatabaseName]\r\nport=abc\r\n", u"abc"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniEditTest, ::testing::ValuesIn(kEditCases), CaseName());

TEST_F(IniFileTest, shouldCreateAMissingFileAsUtf8WithCrlf)
{
    WriteValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0"),
               QStringLiteral("Satış Fiyatı"));
    WriteValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatgoster0"), QStringLiteral("E"));
    // Writes the first key again after a second one was added; the expected bytes show it still in
    // first place, so the line was replaced and not moved to the end.
    WriteValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0"), QStringLiteral("Fiyat"));
    EXPECT_EQ(bytes(), QByteArray("[Sorvelin]\r\nfiyatbaslik0=Fiyat\r\nfiyatgoster0=E\r\n"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("ayar.ini")});
}

// Files brought from a Windows station: the profile functions write UTF-16LE with a BOM or the ANSI code
// page.
TEST_F(IniFileTest, shouldReadWindowsFilesRightAndKeepTheirEncoding)
{
    using Encoder = QByteArray (*)(const QString&);
    struct Case {
        const char* name;
        // Split from rest because a BOM may stand just once, at the very beginning; the text is
        // encoded in pieces and joined.
        Encoder start; // the file's first bytes, BOM included
        Encoder rest;
    };
    // The lambdas capture nothing and so convert to the plain function pointer. Utf16le needs one
    // because it takes a second argument, false for no BOM. Windows-1254 has no BOM, so both of
    // its encoders are the same.
    const Case cases[] = {
        {"utf16le", [](const QString& t) { return Utf16le(t); },
         [](const QString& t) { return Utf16le(t, false); }},
        {"windows-1254", Cp1254, Cp1254},
        {"utf8-bom", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); },
         [](const QString& t) { return t.toUtf8(); }},
    };
    // Puts characters outside ASCII into a line that is not edited: in Windows-1254 Ş is the byte
    // 0xDE and € is 0x80, and both must come through the two writes below.
    const QString head = QStringLiteral("; Şube ayarları, €\r\n[Sorvelin]\r\n");
    const QString tail = QStringLiteral("[DatabaseName]\r\ndatayolu=C:\\Veri\\İŞLEM\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.start(head) + c.rest(QStringLiteral("fiyatbaslik0=Satış Fiyatı\r\nfiyatgoster0=E\r\n") + tail));

        EXPECT_EQ(ReadValue(path(), QStringLiteral("sorvelin"), QStringLiteral("fiyatbaslik0")),
                  QStringLiteral("Satış Fiyatı"));
        EXPECT_EQ(ReadValue(path(), QStringLiteral("DatabaseName"), QStringLiteral("datayolu")),
                  QStringLiteral("C:\\Veri\\İŞLEM"));

        WriteValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0"),
                   QStringLiteral("Ğüçlü Fiyat"));
        // This key is new, so it lands after fiyatgoster0 and before [DatabaseName]. Ÿ is 0x9F in
        // Windows-1254, so the value fits without a change of encoding.
        WriteValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik1"),
                   QStringLiteral("Liste Ÿ"));
        const QByteArray expected =
            c.start(head) +
            c.rest(QStringLiteral("fiyatbaslik0=Ğüçlü Fiyat\r\nfiyatgoster0=E\r\nfiyatbaslik1=Liste Ÿ\r\n") +
                   tail);
        // Compared as hex so that a failure shows the differing bytes, whatever the encoding.
        EXPECT_EQ(bytes().toHex().toStdString(), expected.toHex().toStdString());
        EXPECT_EQ(ReadValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0")),
                  QStringLiteral("Ğüçlü Fiyat"));
        EXPECT_EQ(ReadValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik1")),
                  QStringLiteral("Liste Ÿ"));
    }
}

TEST_F(IniFileTest, shouldKeepEveryByteOfUntouchedWindows1254Lines)
{
    // Every byte 0x80-0xFF, the seven the code page leaves undefined included.
    QByteArray comment = "; ";
    // The counter is an int because a one-byte counter could not get past 0xFF to end the loop.
    for (int b = 0x80; b <= 0xFF; ++b)
        comment.append(static_cast<char>(b));
    const QByteArray before = comment + "\r\n[S]\r\nk=1\r\n";
    put(before);
    // ı is the single byte 0xFD in Windows-1254, which is what the expected bytes hold; in UTF-8
    // it would take two.
    WriteValue(path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("ı"));
    EXPECT_EQ(bytes().toHex().toStdString(), (comment + "\r\n[S]\r\nk=\xFD\r\n").toHex().toStdString());
}

// The Turkish lira sign is not in Windows-1254; the file turns UTF-8 as a whole rather than store "?".
TEST_F(IniFileTest, shouldTurnAWindows1254FileUtf8WhenItTakesAForeignCharacter)
{
    const QString before = QStringLiteral("; Şube\r\n[Sorvelin]\r\nfiyatbaslik0=Satış Fiyatı\r\n");
    put(Cp1254(before));
    WriteValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik1"), QStringLiteral("Fiyat ₺"));
    // Decoding leftover Windows-1254 bytes as UTF-8 would give replacement characters, so equality
    // shows that the old lines were converted along with the new one.
    EXPECT_EQ(QString::fromUtf8(bytes()), before + QStringLiteral("fiyatbaslik1=Fiyat ₺\r\n"));
    EXPECT_EQ(ReadValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik0")),
              QStringLiteral("Satış Fiyatı"));
    EXPECT_EQ(ReadValue(path(), QStringLiteral("Sorvelin"), QStringLiteral("fiyatbaslik1")),
              QStringLiteral("Fiyat ₺"));
}

// ---- refusing a write ----------------------------------------------------------------------------------

// Expects WriteValue to fail with a message naming the file, leaving the folder as it was.
void expectRefused(const QString& path, const QString& section, const QString& key, const QString& value)
{
    const QString folder = QFileInfo(path).absolutePath();
    // For a folder that does not exist this list is empty, and it must still be empty afterwards.
    const QStringList entriesBefore =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QFile file(path);
    // A missing file counts as empty here, so the byte comparison alone would miss an empty file
    // being created; the folder listing catches that.
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    try {
        WriteValue(path, section, key, value);
        // Reached when WriteValue returns normally. An exception of another type is not caught
        // here and fails the test through googletest.
        ADD_FAILURE() << "write was not refused";
    } catch (const sorvelin::Error& e) {
        // Checks the message up to the opening bracket after the path; the detail that follows is
        // left free.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ayar dosyasına yazılamadı: ") + path +
                                           QStringLiteral(" (")))
            << e.what();
    }
    QFile after(path);
    EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
}

struct RefusedCase {
    const char* name;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
};

class IniRefusedTest : public IniFileTest, public ::testing::WithParamInterface<RefusedCase> {};

// Each of these would write a line that reads back as something else.
TEST_P(IniRefusedTest, shouldRefuseWhatWouldCorruptTheFile)
{
    const RefusedCase& c = GetParam();
    put("[S]\r\nk=1\r\n");
    expectRefused(path(), QString::fromUtf16(c.section), QString::fromUtf16(c.key),
                  QString::fromUtf16(c.value));
}

// The first value would add a second setting, fiyatgoster0=E. The key "a=b" would read back as key
// a with value "b=v", and " ;k" would become a comment once trimmed. A "]" inside a section name
// would end it early. "S\r" is refused and not trimmed to S, unlike the blanks around names in the
// tables above.
const RefusedCase kRefusedCases[] = {
    {"valueWithLf", u"S", u"k", u"a\nfiyatgoster0=E"},
    {"valueWithCr", u"S", u"k", u"a\rb"},
    {"keyWithEquals", u"S", u"a=b", u"v"},
    {"keyWithLf", u"S", u"a\nb", u"v"},
    {"keyStartingAsComment", u"S", u" ;k", u"v"},
    {"keyStartingAsSection", u"S", u"[k]", u"v"},
    {"emptyKey", u"S", u"", u"v"},
    {"blankKey", u"S", u"  ", u"v"},
    {"sectionWithBracket", u"S]x", u"k", u"v"},
    {"sectionWithCr", u"S\r", u"k", u"v"},
    {"emptySection", u"", u"k", u"v"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniRefusedTest, ::testing::ValuesIn(kRefusedCases), CaseName());

// Like the read-only attribute on Windows; must hold for root too, who passes every access() check.
TEST_F(IniFileTest, shouldNotWriteAReadOnlyFile)
{
    put("[S]\r\nk=1\r\n");
    // The file stays readable so that expectRefused can compare its contents. The folder stays
    // writable, so the file's own mode is the one thing that forbids replacing it.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    expectRefused(path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
}

TEST_F(IniFileTest, shouldFailNamingTheFileWhenItsFolderIsMissing)
{
    const QString inMissingFolder = dir_.filePath(QStringLiteral("yok/dvayarlar.ini"));
    expectRefused(inMissingFolder, QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    // A refused write must not create the missing folder on the way.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("yok"))));
}

TEST_F(IniFileTest, shouldNotWriteADamagedUtf16File)
{
    // The extra byte makes the length odd, leaving half a UTF-16 unit at the end. The file must be
    // left as it is, since writing it back could not keep that half as text.
    put(Utf16le(QStringLiteral("[S]\r\nk=1\r\n")) + 'x');
    expectRefused(path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
}

// ---- the replaced file ----------------------------------------------------------------------------------

TEST_F(IniFileTest, shouldKeepTheReplacedFilesPermissions)
{
    put("[S]\r\nk=1\r\n");
    // Equals 0640, unlike the 0644 a new file gets under the common umask 022, so a replacement
    // that forgot to copy the mode would show.
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path(), mode));
    WriteValue(path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits together with setuid, setgid
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, shouldWriteThroughASymlinkToItsTarget)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("real")));
    // Lies in a different folder from the link, so a file written beside the link cannot be
    // mistaken for the target.
    const QString target = dir_.filePath(QStringLiteral("real/dvayarlar.ini"));
    struct Case {
        const char* name;
        // A relative text is resolved from the folder holding the link, not from the working
        // directory.
        QString linkText; // as stored in the link
        bool targetExists;
    };
    const Case cases[] = {
        {"absolute", target, true},
        {"relative", QStringLiteral("real/dvayarlar.ini"), true},
        {"dangling", QStringLiteral("real/dvayarlar.ini"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself, not what it points to. It has to go because symlink() fails on
        // an existing path; in the first round there is nothing to remove and the result is
        // ignored.
        QFile::remove(path());
        QFile::remove(target);
        if (c.targetExists) {
            // The inner scope closes the file, and so flushes it, before WriteValue runs.
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[S]\nk=1\n");
        }
        ASSERT_EQ(::symlink(QFile::encodeName(c.linkText).constData(), QFile::encodeName(path()).constData()),
                  0);

        WriteValue(path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));

        // Replacing the path by a new file would have turned the link into a regular one.
        EXPECT_TRUE(QFileInfo(path()).isSymLink());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // An existing target keeps its LF endings, while a dangling link has its target created
        // with the CRLF of a new file.
        EXPECT_EQ(file.readAll(), QByteArray(c.targetExists ? "[S]\nk=2\n" : "[S]\r\nk=2\r\n"));
        EXPECT_EQ(QDir(dir_.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("dvayarlar.ini")});
    }
}

} // namespace

// ---- reading stays linear in the file's size ---------------------------------------------------------------

namespace {

// The keys a start reads, in several sections, some of them missing.
struct StartRead {
    const char* section;
    const char* key;
    const char* expected;
};

// Must match kSettingsTail: an empty expected value stands for a key or section absent there. One
// row differs in case from the file, so the lookup has to fold case here too. Ten rows in ten
// rounds make the hundred reads.
constexpr StartRead kStartReads[] = {
    {"DatabaseName", "server", "kasa-sunucu"}, {"DatabaseName", "datayolu", "/veri"},
    {"DatabaseName", "password", "gizli"},     {"databasename", "PORT", "3050"},
    {"DatabaseName", "yok", ""},               {"Ekran", "tamekran", "E"},
    {"Ekran", "kampanya", ""},                 {"Izleme", "istasyon", "Kasa 1"},
    {"Terazi", "etiket", ""},                  {"OndalikHane", "fiyathanesi", "2"},
};

// Comes after the filler, so finding any of these settings means getting past the repeated lines
// first.
const QByteArray kSettingsTail = "[DatabaseName]\r\nserver=kasa-sunucu\r\ndatayolu=/veri\r\npassword=gizli\r\n"
                                 "port=3050\r\n[Ekran]\r\ntamekran=E\r\n[Izleme]\r\nistasyon=Kasa 1\r\n"
                                 "[OndalikHane]\r\nfiyathanesi=2\r\n";

struct FillerShape {
    const char* name;
    QByteArray line; // repeated before the settings until the file has the size asked for
    // When true, line already holds UTF-16LE bytes; fileOf encodes the settings to match and puts
    // the BOM in front.
    bool utf16 = false;
};

// Not a template, so overload resolution prefers it to the constrained PrintTo above.
void PrintTo(const FillerShape& shape, std::ostream* os)
{
    *os << shape.name;
}

// Gives at most size bytes, made of whole filler lines and then the settings. The settings take
// 157 bytes, so for 1024 the 202-byte comment line fits four times: 808 + 157 = 965. A fifth line
// would pass the limit. An empty line would keep the loop from ending.
QByteArray fileOf(const FillerShape& shape, qsizetype size)
{
    const QByteArray tail = shape.utf16 ? Utf16le(QString::fromUtf8(kSettingsTail), false) : kSettingsTail;
    QByteArray out = shape.utf16 ? QByteArray("\xFF\xFE", 2) : QByteArray();
    while (out.size() + shape.line.size() + tail.size() <= size)
        out += shape.line;
    return out + tail;
}

class LinearReadTest : public ::testing::TestWithParam<FillerShape> {
protected:
    QTemporaryDir dir_;
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // The bytes examined by ten rounds of the start's reads of a file of the shape and size.
    quint64 workOfAStart(qsizetype size, const char* name)
    {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile file(path);
        const QByteArray bytes = fileOf(GetParam(), size);
        // EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        EXPECT_LE(bytes.size(), sorvelin::ini::kMaxFileSize);
        // The counter keeps running, so the work is the difference between two readings; other ini
        // calls in between would be counted as well.
        const quint64 before = sorvelin::ini::BytesExamined();
        for (int round = 0; round < 10; ++round) {
            for (const StartRead& read : kStartReads) {
                // Checking the values keeps a reader from passing the work limits by skipping part
                // of the file.
                EXPECT_EQ(ReadValue(path, QString::fromLatin1(read.section), QString::fromLatin1(read.key)),
                          QString::fromUtf8(read.expected))
                    << read.section << '.' << read.key;
            }
        }
        return sorvelin::ini::BytesExamined() - before;
    }
};

} // namespace

// A hundred reads of a file just under 1 MiB look at its bytes about once, as they do for a 1 KiB
// file; parsing the whole file on every read (a hundred times the bytes) took a start 11-22 s.
TEST_P(LinearReadTest, shouldExamineEachByteAboutOnceHoweverManyKeysAreRead)
{
    const qsizetype small = 1024;
    const qsizetype large = sorvelin::ini::kMaxFileSize - 1;
    const quint64 smallWork = workOfAStart(small, "kucuk.ini");
    const quint64 largeWork = workOfAStart(large, "buyuk.ini");
    const double sizeRatio = static_cast<double>(large) / static_cast<double>(small);
    // The floor of 1 avoids a division by zero if no byte was counted for the small file.
    const double workRatio = static_cast<double>(largeWork) / static_cast<double>(std::max<quint64>(smallWork, 1));
    std::cout << "[ figures  ] " << GetParam().name << ": " << largeWork << " bytes examined for a 1 MiB file, "
              << smallWork << " for 1 KiB; work ratio " << workRatio << " for a size ratio " << sizeRatio << '\n';
    // Allows two full passes over the large file for a hundred reads together, where parsing on
    // each read would need about a hundred.
    EXPECT_LE(largeWork, 2u * static_cast<quint64>(large));
    // Guards the growth as well: about 1024 times the size may cost up to about 2048 times the
    // work, whereas quadratic reading would cost about a million times.
    EXPECT_LE(workRatio, 2 * sizeRatio);
}

// The shapes vary what fills the file: the shortest lines give the most lines per byte, others
// give many sections, keys before any section, or long comments. The UTF-16 line passes its length
// of 4 because its zero bytes would otherwise cut it short.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LinearReadTest,
    ::testing::Values(FillerShape{"emptyLines", "\n"}, FillerShape{"emptyCrlfLines", "\r\n"},
                      FillerShape{"shortLines", "a\n"}, FillerShape{"blankLines", " \t \r\n"},
                      FillerShape{"keysWithoutSection", "k=v\n"},
                      FillerShape{"sectionHeads", "[s]\n"}, FillerShape{"keysOfOneSection", "[s]\nk=v\n"},
                      FillerShape{"comments", ";" + QByteArray(200, 'x') + "\n"},
                      FillerShape{"turkishKeys", "[Bölüm]\nİğneşçö=ü\n"},
                      FillerShape{"utf16ShortLines", QByteArray("a\0\n\0", 4), true}),
    [](const auto& named) { return std::string(named.param.name); });
