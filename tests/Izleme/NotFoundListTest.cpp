// SPDX-License-Identifier: MIT
#include "Izleme/NotFoundList.h"

#include "platform/AtomicFile.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using sorvelin::fs::ReplaceStep;
using sorvelin::fs::SetReplaceStepHook;
using sorvelin::izleme::NotFoundList;
using sorvelin::test::LogCapture;

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kHeader = QStringLiteral("Barkod;Adet;İlk görülme;Son görülme").toUtf8();

// One part of a workbook as stored in its zip, read with unzip: the suite checks the file's bytes, not
// what a library reading it back makes of them.
QByteArray workbookPart(const QString& workbook, const QString& part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, part});
    if (!unzip.waitForStarted()) {
        ADD_FAILURE() << "unzip did not start (scripts/deps.sh installs it)";
        return {};
    }
    EXPECT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    return unzip.readAllStandardOutput();
}

// A cell of the sheet as stored: its type attribute ("inlineStr" for a string, none for a number), its
// style index, and the text or the number's digits.
struct StoredCell {
    QString type;
    int style = 0;
    QString content;
};

std::map<QString, StoredCell> storedCells(const QByteArray& sheetXml)
{
    std::map<QString, StoredCell> cells;
    QXmlStreamReader xml(sheetXml);
    QString at;
    StoredCell cell;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c") {
            at = xml.attributes().value(QLatin1String("r")).toString();
            cell = StoredCell{xml.attributes().value(QLatin1String("t")).toString(),
                              xml.attributes().value(QLatin1String("s")).toInt(),
                              {}};
        } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
            cell.content = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == u"c") {
            cells[at] = cell;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return cells;
}

// What a cell style index stands for, from styles.xml.
struct StoredStyle {
    QString numberFormat; // empty: the general format
    bool bold = false;
};

std::vector<StoredStyle> storedStyles(const QByteArray& stylesXml)
{
    QMap<int, QString> formats;
    std::vector<bool> boldFonts;
    std::vector<StoredStyle> styles;
    QXmlStreamReader xml(stylesXml);
    QString section;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"fonts" || name == u"cellXfs" || name == u"cellStyleXfs")
                section = name.toString();
            else if (name == u"numFmt")
                formats[xml.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    xml.attributes().value(QLatin1String("formatCode")).toString();
            else if (name == u"font" && section == u"fonts")
                boldFonts.push_back(false);
            else if (name == u"b" && section == u"fonts" && !boldFonts.empty())
                boldFonts.back() = true;
            else if (name == u"xf" && section == u"cellXfs") {
                const auto font =
                    static_cast<std::size_t>(xml.attributes().value(QLatin1String("fontId")).toInt());
                styles.push_back(
                    StoredStyle{formats.value(xml.attributes().value(QLatin1String("numFmtId")).toInt()),
                                font < boldFonts.size() && boldFonts[font]});
            }
        } else if (xml.isEndElement() && xml.name().toString() == section) {
            section.clear();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return styles;
}

// A spreadsheet's serial day number (days since 30.12.1899, the time as the fraction) as a local time, when
// it stands for a whole second; an invalid time otherwise.
QDateTime fromSerialDay(const QString& digits)
{
    bool ok = false;
    const double seconds = digits.toDouble(&ok) * 86400.0;
    const double whole = std::round(seconds);
    if (!ok || std::abs(seconds - whole) > 1e-3)
        return {};
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(static_cast<qint64>(whole));
}

class NotFoundListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override { SetReplaceStepHook({}); }

    QString path() const { return dir_.filePath(QStringLiteral("bulunamayanlar.csv")); }

    std::unique_ptr<NotFoundList> open(const QString& file = {})
    {
        auto at = now_;
        return std::make_unique<NotFoundList>(file.isEmpty() ? path() : file, [at] { return *at; });
    }
    void advance(qint64 seconds) { *now_ = now_->addSecs(seconds); }

    QByteArray bytes(const QString& file = {}) const
    {
        QFile in(file.isEmpty() ? path() : file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Data rows after checking the BOM, the header and the line ends.
    QList<QByteArray> rows() const
    {
        QByteArray all = bytes();
        EXPECT_TRUE(all.startsWith(kBom));
        all.remove(0, kBom.size());
        EXPECT_TRUE(all.endsWith("\r\n"));
        QList<QByteArray> lines = all.split('\n');
        lines.removeLast();
        for (QByteArray& line : lines) {
            EXPECT_TRUE(line.endsWith('\r'));
            line.chop(1);
        }
        EXPECT_FALSE(lines.isEmpty());
        if (!lines.isEmpty()) {
            EXPECT_EQ(lines.front(), kHeader);
            lines.removeFirst();
        }
        return lines;
    }
    // The first field of each row as written: the three fields after it hold no ';'.
    QList<QByteArray> fields() const
    {
        QList<QByteArray> out;
        for (const QByteArray& row : rows()) {
            qsizetype end = row.size();
            for (int i = 0; i < 3 && end > 0; ++i)
                end = row.lastIndexOf(';', end - 1);
            out += row.left(end);
        }
        return out;
    }
    // The codes of fields() that are plain text formulas ="...": the others stay as written.
    QList<QByteArray> codes() const
    {
        QList<QByteArray> out = fields();
        for (QByteArray& field : out) {
            if (field.startsWith("=\"") && field.endsWith('"') && !field.contains("\"\""))
                field = field.mid(2, field.size() - 3);
        }
        return out;
    }
    QString workbook() const { return dir_.filePath(QStringLiteral("bulunamayanlar.xlsx")); }

    // The CSV file's rows as the texts a spreadsheet shows: code, count, first and last seen.
    QList<QStringList> csvRows() const
    {
        QList<QStringList> out;
        for (const QByteArray& row : rows()) {
            QStringList fields = QString::fromUtf8(row).split(u';');
            const QStringList rest = fields.mid(fields.size() - 3); // no ';' in these three
            fields.resize(fields.size() - 3);
            QString code = fields.join(u';');
            if (code.startsWith(u'"'))
                code = code.mid(1, code.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            out += QStringList{NotFoundList::CodeFromField(code)} + rest;
        }
        return out;
    }
    // The workbook's rows the same way, after checking the header and that each cell has its type: the
    // code a string, the count a number, the times date-time numbers in the station's format.
    QList<QStringList> workbookRows() const
    {
        const auto cells = storedCells(workbookPart(workbook(), QStringLiteral("xl/worksheets/sheet1.xml")));
        const std::vector<StoredStyle> styles =
            storedStyles(workbookPart(workbook(), QStringLiteral("xl/styles.xml")));
        auto styleOf = [&](const StoredCell& cell) {
            return cell.style >= 0 && static_cast<std::size_t>(cell.style) < styles.size()
                       ? styles[cell.style]
                       : StoredStyle{};
        };
        const QStringList header{QStringLiteral("Barkod"), QStringLiteral("Adet"),
                                 QStringLiteral("İlk görülme"), QStringLiteral("Son görülme")};
        for (qsizetype i = 0; i < header.size(); ++i) {
            const QString at = QChar(static_cast<char16_t>(u'A' + i)) + QStringLiteral("1");
            const StoredCell cell = cells.count(at) ? cells.at(at) : StoredCell{};
            EXPECT_EQ(cell.type, QStringLiteral("inlineStr")) << at.toStdString();
            EXPECT_EQ(cell.content, header[i]) << at.toStdString();
            EXPECT_TRUE(styleOf(cell).bold) << at.toStdString();
        }
        QList<QStringList> out;
        for (int row = 2; cells.count(QStringLiteral("A%1").arg(row)); ++row) {
            const auto cell = [&](char column) {
                const QString at = QChar(column) + QString::number(row);
                return cells.count(at) ? cells.at(at) : StoredCell{QStringLiteral("yok"), 0, {}};
            };
            const StoredCell code = cell('A');
            const StoredCell count = cell('B');
            EXPECT_EQ(code.type, QStringLiteral("inlineStr")) << row;
            EXPECT_EQ(count.type, QString()) << row;
            EXPECT_EQ(styleOf(count).numberFormat, QString()) << row;
            QStringList texts{code.content, count.content};
            for (char column : {'C', 'D'}) {
                const StoredCell time = cell(column);
                EXPECT_EQ(time.type, QString()) << column << row;
                EXPECT_EQ(styleOf(time).numberFormat, QStringLiteral("dd.mm.yyyy hh:mm:ss")) << column << row;
                const QDateTime value = fromSerialDay(time.content);
                EXPECT_TRUE(value.isValid()) << column << row << " " << time.content.toStdString();
                texts += value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            }
            out += texts;
        }
        return out;
    }

    QStringList folderEntries() const
    {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                           QDir::Name);
    }

    QTemporaryDir dir_;
    std::shared_ptr<QDateTime> now_ = std::make_shared<QDateTime>(QDate(2024, 3, 5), QTime(14, 7, 9));
    // What the unit reports, caught instead of printed, so a test can see that a fault was reported and
    // that its end was.
    LogCapture journal_{QtInfoMsg};
};

TEST_F(NotFoundListTest, shouldWriteUtf8WithBomSemicolonsTurkishHeaderAndLocalTimes)
{
    auto list = open();
    list->record(QStringLiteral("8690000000012"));
    advance(65);
    list->record(QStringLiteral("8690000000012"));
    list->flushNow();
    const QList<QByteArray> got = rows();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], "=\"8690000000012\";2;05.03.2024 14:07:09;05.03.2024 14:08:14");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(folderEntries(),
              (QStringList{QStringLiteral(".bulunamayanlar.csv.kilit"), QStringLiteral("bulunamayanlar.csv"),
                           QStringLiteral("bulunamayanlar.xlsx")}))
        << "a temporary file was left";
}

// Each code is a text formula: a spreadsheet shows it as text (leading zeros kept, no number or date made
// of it) and never runs it, whatever it starts with.
TEST_F(NotFoundListTest, shouldWriteCodesSoASpreadsheetShowsThemAsTextNeverRunsNorSplitsThem)
{
    const struct {
        QString code;
        QByteArray field;
    } cases[] = {
        {QStringLiteral("0000000000000"), "=\"0000000000000\""},
        {QStringLiteral("8690000000012"), "=\"8690000000012\""},
        {QStringLiteral("12-34"), "=\"12-34\""},
        {QStringLiteral("1E5"), "=\"1E5\""},
        {QStringLiteral("=1+2"), "=\"=1+2\""},
        {QStringLiteral("+90"), "=\"+90\""},
        {QStringLiteral("-5"), "=\"-5\""},
        {QStringLiteral("@SUM"), "=\"@SUM\""},
        {QStringLiteral("'sakla"), "=\"'sakla\""},
        {QStringLiteral("a\"b"), "=\"a\"\"b\""},
        {QStringLiteral("\")&cmd"), "=\"\"\")&cmd\""},
        {QStringLiteral("a;b"), "\"=\"\"a;b\"\"\""},
        {QStringLiteral("çğıöşüİ"), "=\"çğıöşüİ\""},
    };
    // Line breaks never reach the file as codes (stored codes hold no control characters); the field
    // function still keeps them inside one quoted field.
    EXPECT_EQ(NotFoundList::CsvField(QStringLiteral("a\r\nb")), QStringLiteral("\"=\"\"a\r\nb\"\"\""));

    auto list = open();
    for (const auto& c : cases) {
        list->record(c.code);
        advance(1);
    }
    list->flushNow();
    const QList<QByteArray> got = fields();
    ASSERT_EQ(got.size(), static_cast<qsizetype>(std::size(cases)));
    // Newest first: the last recorded code heads the file.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(got[static_cast<qsizetype>(std::size(cases) - 1 - i)], cases[i].field) << cases[i].code.toStdString();

    // Read back after a restart, every code is the one scanned, and counts go on.
    list.reset();
    list = open();
    for (const auto& c : cases)
        list->record(c.code);
    list->flushNow();
    for (const QByteArray& row : rows())
        EXPECT_TRUE(row.contains(";2;")) << row.toStdString();
    EXPECT_EQ(rows().size(), static_cast<qsizetype>(std::size(cases)));
}

// The workbook beside the file: a spreadsheet opens it by a double click as four columns, whatever its
// import options, with each code a string cell (leading zeros kept, nothing run), each count a number and
// the times real date-time cells, in the file's rows and order.
TEST_F(NotFoundListTest, shouldWriteAWorkbookOfTheSameRowsWithCodesAsTextCountsAsNumbersAndTimesAsDates)
{
    const QString codes[] = {
        QStringLiteral("0000000000000"),
        QStringLiteral("8690000000012"),
        QStringLiteral("=1+2"),
        QStringLiteral("+90"),
        QStringLiteral("-5"),
        QStringLiteral("@SUM"),
        QStringLiteral("çğıöşüİ Şeker"),
        QStringLiteral("a\"b<&>"),
        QStringLiteral("a;b"),
        QStringLiteral("x\uFFFFy"), // XML's one refusal left in a stored code
    };
    auto list = open();
    EXPECT_EQ(list->workbookFile(), workbook());
    for (const QString& code : codes) {
        list->record(code);
        advance(1);
    }
    for (int i = 0; i < 11; ++i)
        list->record(QStringLiteral("8690000000012"));
    advance(3600 * 24 * 31 + 3599);
    list->record(QStringLiteral("0000000000000"));
    list->flushNow();

    const QList<QStringList> got = workbookRows();
    ASSERT_EQ(got.size(), static_cast<qsizetype>(std::size(codes)));
    EXPECT_EQ(got[0],
              (QStringList{QStringLiteral("0000000000000"), QStringLiteral("2"),
                           QStringLiteral("05.03.2024 14:07:09"), QStringLiteral("05.04.2024 15:07:18")}));
    EXPECT_EQ(got[1],
              (QStringList{QStringLiteral("8690000000012"), QStringLiteral("12"),
                           QStringLiteral("05.03.2024 14:07:10"), QStringLiteral("05.03.2024 14:07:19")}));
    QList<QStringList> expected = csvRows();
    for (QStringList& row : expected)
        row[0].replace(QChar(0xFFFF), QChar::ReplacementCharacter);
    EXPECT_EQ(got, expected);

    // The header stays in view, and the columns are wide enough for their values.
    const QByteArray sheet = workbookPart(workbook(), QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("ySplit=\"1\"") && sheet.contains("state=\"frozen\"")) << sheet.toStdString();
    std::map<int, double> widths;
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"col") {
            for (int c = xml.attributes().value(QLatin1String("min")).toInt();
                 c <= xml.attributes().value(QLatin1String("max")).toInt(); ++c)
                widths[c] = xml.attributes().value(QLatin1String("width")).toDouble();
        }
    }
    EXPECT_GE(widths[1], 13.0);
    EXPECT_GE(widths[2], 4.0);
    EXPECT_GE(widths[3], 19.0);
    EXPECT_GE(widths[4], 19.0);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(workbook()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(journal_.lines().isEmpty()) << journal_.text().toStdString();
}

// A workbook that cannot be written never costs the file a count: the file is written, the failure is
// logged once, and the workbook follows at the next flush after the cause is gone, without a new scan.
TEST_F(NotFoundListTest, shouldWriteTheFileWhenTheWorkbookFailsLogOnceAndCatchUpLater)
{
    const QString temporaryPrefix = QStringLiteral(".bulunamayanlar.xlsx.");
    const struct {
        const char* what;
        std::function<void()> cause;
        std::function<void()> cure;
    } faults[] = {
        {"a folder in the workbook's place",
         [&] {
             ASSERT_TRUE(QFile::remove(workbook()));
             ASSERT_TRUE(QDir().mkdir(workbook()));
         },
         [&] { ASSERT_TRUE(QDir().rmdir(workbook())); }},
        {"no room for the workbook",
         [&] {
             // Only the workbook's temporary file, once written, finds the disk full.
             SetReplaceStepHook([this, temporaryPrefix](ReplaceStep step) {
                 const QStringList names = QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files);
                 return step == ReplaceStep::Sync && !names.filter(temporaryPrefix).isEmpty() ? ENOSPC : 0;
             });
         },
         [] { SetReplaceStepHook({}); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        QFile::remove(path());
        QFile::remove(workbook());
        journal_.clear();
        auto list = open();
        list->record(QStringLiteral("0001"));
        list->flushNow();
        const QList<QStringList> before = workbookRows();
        ASSERT_EQ(before.size(), 1);

        fault.cause();
        list->record(QStringLiteral("0001"));
        list->flushNow();
        EXPECT_EQ(csvRows().value(0).value(1), QStringLiteral("2")) << "the file lost a count";
        ASSERT_EQ(journal_.lines().size(), 1);
        EXPECT_TRUE(journal_.lines()[0].contains(workbook())) << journal_.lines()[0].toStdString();
        if (QFileInfo(workbook()).isFile()) {
            EXPECT_EQ(workbookRows(), before) << "a failed write changed the workbook";
        }

        // Retried alone at the next flush, leaving the file as it is; still failing, not logged again.
        const QByteArray file = bytes();
        advance(60);
        list->flush();
        EXPECT_EQ(bytes(), file);
        list->record(QStringLiteral("0002"));
        list->flushNow();
        EXPECT_EQ(csvRows().size(), 2);
        EXPECT_EQ(journal_.lines().size(), 1) << journal_.text().toStdString();

        fault.cure();
        advance(60);
        list->flush();
        EXPECT_EQ(workbookRows(), csvRows());
        ASSERT_EQ(journal_.lines().size(), 2) << journal_.text().toStdString();
        EXPECT_TRUE(journal_.lines()[1].contains(QStringLiteral("yeniden yazılabiliyor")))
            << journal_.lines()[1].toStdString();
        const QStringList left = folderEntries().filter(temporaryPrefix);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
}

// A list from before there was a workbook gets one at the first flush due, without a scan, and without
// its file being rewritten; once the workbook is there, nothing is written until something changes.
TEST_F(NotFoundListTest, shouldWriteAMissingWorkbookOnceFromTheFileAsItIs)
{
    const QByteArray file =
        kBom + kHeader + "\r\n=\"0000000000000\";4;05.03.2024 14:00:00;05.03.2024 14:05:00\r\n";
    {
        QFile out(path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    auto list = open();
    list->flush();
    EXPECT_FALSE(QFile::exists(workbook())) << "wrote sooner than a minute after start";
    int renames = 0;
    SetReplaceStepHook([&renames](ReplaceStep step) {
        renames += step == ReplaceStep::Rename ? 1 : 0;
        return 0;
    });
    advance(60);
    list->flush();
    EXPECT_EQ(renames, 1) << "more than the workbook was written";
    EXPECT_EQ(bytes(), file);
    EXPECT_EQ(workbookRows(), (QList<QStringList>{{QStringLiteral("0000000000000"), QStringLiteral("4"),
                                                   QStringLiteral("05.03.2024 14:00:00"),
                                                   QStringLiteral("05.03.2024 14:05:00")}}));
    advance(60);
    list->flush();
    list->flushNow();
    list.reset();
    list = open(); // the workbook is not older than the file now
    advance(60);
    list->flush();
    SetReplaceStepHook({});
    EXPECT_EQ(renames, 1);
    EXPECT_TRUE(journal_.lines().isEmpty()) << journal_.text().toStdString();
}

// A list written before the codes were text formulas (an apostrophe before a code a spreadsheet would
// run) goes on counting: its codes read back as they were scanned and are written in the new form.
TEST_F(NotFoundListTest, shouldReadAListInTheOlderFormAndGoOnCounting)
{
    {
        QFile out(path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kBom + kHeader + "\r\n"
                  "0000000000000;4;05.03.2024 14:00:00;05.03.2024 14:05:00\r\n"
                  "'=1+2;2;05.03.2024 13:00:00;05.03.2024 13:30:00\r\n"
                  "\"a;b\";1;05.03.2024 12:00:00;05.03.2024 12:00:00\r\n");
    }
    auto list = open();
    list->record(QStringLiteral("0000000000000"));
    list->record(QStringLiteral("=1+2"));
    list->flushNow();
    EXPECT_EQ(rows(), (QList<QByteArray>{"=\"=1+2\";3;05.03.2024 13:00:00;05.03.2024 14:07:09",
                                         "=\"0000000000000\";5;05.03.2024 14:00:00;05.03.2024 14:07:09",
                                         "\"=\"\"a;b\"\"\";1;05.03.2024 12:00:00;05.03.2024 12:00:00"}));
    EXPECT_TRUE(journal_.lines().isEmpty()) << journal_.text().toStdString();
}

TEST_F(NotFoundListTest, shouldStoreTheTrimmedCodeWithVisibleControlsAndCutLongCodes)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const struct {
        QString scanned;
        QString stored;
    } cases[] = {
        {QStringLiteral("\n 8690000000012 \r"), QStringLiteral("8690000000012")},
        {QStringLiteral("0108690000000012\x1d" "10ABC"), QStringLiteral("0108690000000012\u241d10ABC")},
        {QStringLiteral("a\x7f" "b\u0085c"), QStringLiteral("a\u2421b\ufffdc")},
        {QString(100, u'7'), QString(64, u'7')},
        {QString(63, u'7') + emoji, QString(63, u'7')}, // a character is never cut in half
        {QString(62, u'7') + emoji, QString(62, u'7') + emoji},
        {QStringLiteral(" \t\r\n"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotFoundList::StoredCode(c.scanned), c.stored) << c.scanned.toStdString();

    auto list = open();
    list->record(QStringLiteral("   "));
    list->record(QString(100, u'7'));
    list->flushNow();
    EXPECT_EQ(codes(), QList<QByteArray>{QByteArray(64, '7')});
}

TEST_F(NotFoundListTest, shouldListTheMostRecentlySeenFirst)
{
    auto list = open();
    list->record(QStringLiteral("A"));
    advance(1);
    list->record(QStringLiteral("B"));
    advance(1);
    list->record(QStringLiteral("A"));
    // Within one second the later scan still counts as newer.
    list->record(QStringLiteral("C"));
    list->record(QStringLiteral("D"));
    list->flushNow();
    EXPECT_EQ(codes(), (QList<QByteArray>{"D", "C", "A", "B"}));
}

TEST_F(NotFoundListTest, shouldKeepAtMostTenThousandCodesDroppingTheOldestSeen)
{
    auto list = open();
    list->record(QStringLiteral("eski"));
    advance(1);
    list->record(QStringLiteral("tazelenen"));
    for (int i = 0; i < NotFoundList::kMaxCodes - 2; ++i) {
        advance(1);
        list->record(QString::number(i));
    }
    advance(1);
    list->record(QStringLiteral("tazelenen")); // seen again: now the newest, not the oldest
    advance(1);
    list->record(QStringLiteral("fazla"));      // the 10,001st code
    list->flushNow();
    const QList<QByteArray> got = codes();
    ASSERT_EQ(got.size(), NotFoundList::kMaxCodes);
    EXPECT_EQ(got.front(), "fazla");
    EXPECT_EQ(got[1], "tazelenen");
    EXPECT_FALSE(got.contains("eski"));
    EXPECT_EQ(got.back(), "0");
}

TEST_F(NotFoundListTest, shouldDropCodesNotSeenForNinetyDays)
{
    auto list = open();
    list->record(QStringLiteral("eski"));
    advance(1);
    list->record(QStringLiteral("sınırda"));
    list->flushNow();
    advance(qint64{90} * 24 * 3600); // "eski" is now a second over, "sınırda" just at the limit
    list->record(QStringLiteral("yeni"));
    list->flushNow();
    EXPECT_EQ(codes(), (QList<QByteArray>{"yeni", "sınırda"}));

    // Age alone also rewrites the file, without any new scan.
    advance(qint64{91} * 24 * 3600);
    list->flush();
    EXPECT_TRUE(codes().isEmpty());
}

TEST_F(NotFoundListTest, shouldWriteAtMostOnceAMinuteAndAtOnceOnFlushNow)
{
    auto list = open();
    list->record(QStringLiteral("1"));
    list->flush();
    EXPECT_FALSE(QFile::exists(path())) << "wrote sooner than a minute after start";
    advance(59);
    list->flush();
    EXPECT_FALSE(QFile::exists(path()));
    advance(1);
    list->flush();
    ASSERT_EQ(rows().size(), 1);

    list->record(QStringLiteral("2"));
    advance(30);
    list->flush();
    EXPECT_EQ(rows().size(), 1) << "a second write within the minute";
    list->flushNow();
    EXPECT_EQ(rows().size(), 2);

    // Nothing new: no write at all, even when due.
    ASSERT_TRUE(QFile::remove(path()));
    advance(120);
    list->flush();
    list->flushNow();
    EXPECT_FALSE(QFile::exists(path()));

    // A clock set back an hour does not stop the writes.
    list->record(QStringLiteral("3"));
    advance(-3600);
    list->flush();
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(NotFoundListTest, shouldContinueCountsAndFirstSeenAfterARestart)
{
    {
        auto list = open();
        list->record(QStringLiteral("X"));
        list->record(QStringLiteral("X"));
        advance(1);
        list->record(QStringLiteral("Y"));
        list->flushNow();
    }
    advance(3600);
    auto list = open();
    list->record(QStringLiteral("X"));
    list->flushNow();
    EXPECT_EQ(rows(), (QList<QByteArray>{"=\"X\";3;05.03.2024 14:07:09;05.03.2024 15:07:10",
                                         "=\"Y\";1;05.03.2024 14:07:10;05.03.2024 14:07:10"}));
    EXPECT_TRUE(journal_.lines().isEmpty()) << journal_.text().toStdString();
}

TEST_F(NotFoundListTest, shouldSetADamagedFileAsideAndStartEmpty)
{
    const QByteArray header = kBom + kHeader + "\r\n";
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"not UTF-8", header + "\xff\xfe;1;05.03.2024 14:07:09;05.03.2024 14:07:09\r\n"},
        {"no header", "123;1;05.03.2024 14:07:09;05.03.2024 14:07:09\r\n"},
        {"three fields", header + "123;1;05.03.2024 14:07:09\r\n"},
        {"count not a number", header + "123;bir;05.03.2024 14:07:09;05.03.2024 14:07:09\r\n"},
        {"count zero", header + "123;0;05.03.2024 14:07:09;05.03.2024 14:07:09\r\n"},
        {"bad date", header + "123;1;2024-03-05;05.03.2024 14:07:09\r\n"},
        {"unbalanced quote", header + "\"123;1;05.03.2024 14:07:09;05.03.2024 14:07:09\r\n"},
        {"same code twice", header + "1;1;05.03.2024 14:07:09;05.03.2024 14:07:09\r\n"
                                     "1;1;05.03.2024 14:07:09;05.03.2024 14:07:09\r\n"},
        {"binary", QByteArray("\x00\x01\x02", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal_.clear();
        QFile::remove(path() + QStringLiteral(".bozuk"));
        {
            QFile out(path());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.content);
        }
        auto list = open();
        list->record(QStringLiteral("yeni"));
        list->flushNow();
        EXPECT_EQ(codes(), QList<QByteArray>{"yeni"});
        EXPECT_EQ(bytes(path() + QStringLiteral(".bozuk")), c.content) << "the damaged file was lost";
        ASSERT_EQ(journal_.lines().size(), 1);
        EXPECT_TRUE(journal_.lines()[0].contains(QStringLiteral(".bozuk"))) << journal_.lines()[0].toStdString();
    }
}

TEST_F(NotFoundListTest, shouldKeepCountingWhenTheFileCannotBeWrittenAndWriteOnceItCan)
{
    const QString folder = dir_.filePath(QStringLiteral("yok"));
    const QString file = folder + QStringLiteral("/bulunamayanlar.csv");
    auto list = open(file);
    list->record(QStringLiteral("1"));
    list->flushNow();
    list->record(QStringLiteral("1"));
    list->flushNow();
    EXPECT_EQ(journal_.lines().size(), 1) << "the same failure is reported once, not at every write";

    ASSERT_TRUE(QDir().mkpath(folder));
    list->flushNow();
    EXPECT_TRUE(bytes(file).contains("\r\n=\"1\";2;"));
}

TEST_F(NotFoundListTest, shouldCountScansFromSeveralThreads)
{
    auto list = open();
    constexpr int kThreads = 4;
    constexpr int kEach = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < kEach; ++i)
                list->record(i % 2 ? QStringLiteral("ortak") : QStringLiteral("t%1").arg(t));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    list->flushNow();
    const QList<QByteArray> got = rows();
    ASSERT_EQ(got.size(), kThreads + 1);
    for (const QByteArray& row : got) {
        const QByteArray count = row.split(';').value(1);
        EXPECT_EQ(count, row.startsWith("=\"ortak\";") ? "2000" : "500") << row.toStdString();
    }
}

// Counts per code as the file holds them.
std::map<QByteArray, qint64> countsIn(const QList<QByteArray>& rows)
{
    std::map<QByteArray, qint64> counts;
    for (const QByteArray& row : rows) {
        const QList<QByteArray> fields = row.split(';');
        counts[fields.value(0).mid(2).chopped(1)] += fields.value(1).toLongLong(); // ="code"
    }
    return counts;
}

// Two stations on one state folder, as in the shop: each has its own codes and both scan shared ones,
// saving in turns. Every scan of either must be in the file, whoever wrote last.
TEST_F(NotFoundListTest, shouldKeepTheCountsOfTwoStationsSavingInTurns)
{
    auto first = open();
    auto second = open();
    std::map<QByteArray, qint64> expected;
    auto scan = [&](NotFoundList& list, const QString& code) {
        list.record(code);
        ++expected[code.toUtf8()];
    };
    // Saves in both orders, and one station saving twice while the other saves not at all.
    const char* turns[] = {"12", "21", "11", "2", "12", "1", "22"};
    int round = 0;
    for (const char* order : turns) {
        for (int i = 0; i < 100; ++i) {
            scan(*first, QStringLiteral("bir-%1-%2").arg(round).arg(i));
            scan(*second, QStringLiteral("iki-%1-%2").arg(round).arg(i));
            scan(i % 2 ? *first : *second, QStringLiteral("ortak-%1").arg(i % 10));
        }
        advance(1);
        for (const char* who = order; *who; ++who)
            (*who == '1' ? first : second)->flushNow();
        ++round;
    }
    first->flushNow();
    second->flushNow();
    EXPECT_EQ(countsIn(rows()), expected);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".bozuk")));

    // Nothing new: a further save changes no count, and a restart reads them all back.
    first->flushNow();
    first.reset();
    first = open();
    first->record(QStringLiteral("ortak-0"));
    ++expected["ortak-0"];
    first->flushNow();
    EXPECT_EQ(countsIn(rows()), expected);
    EXPECT_EQ(workbookRows(), csvRows()) << "the workbook is not the file's last write";
    EXPECT_TRUE(journal_.lines().isEmpty()) << journal_.text().toStdString();
}

// The same with both saving at the same moments from two threads, so only the lock keeps one station's
// read-merge-replace from falling inside the other's.
TEST_F(NotFoundListTest, shouldKeepTheCountsOfTwoStationsSavingAtOnce)
{
    constexpr int kRounds = 40;
    constexpr int kScansPerRound = 30;
    // Each call a minute and a second later, so every timer's flush is due; the same clock for both.
    auto calls = std::make_shared<std::atomic<qint64>>(0);
    const QDateTime start = *now_;
    auto clock = [calls, start] { return start.addSecs(61 * calls->fetch_add(1)); };
    const std::unique_ptr<NotFoundList> lists[] = {std::make_unique<NotFoundList>(path(), clock),
                                                   std::make_unique<NotFoundList>(path(), clock)};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < 2) {
            }
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kScansPerRound; ++i)
                    lists[t]->record(i % 3 ? QStringLiteral("ortak-%1").arg(i % 7)
                                           : QStringLiteral("kendi-%1-%2").arg(t).arg(i));
                lists[t]->flush();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // A timer's flush that found the other station writing waits for its next turn: these are it.
    lists[0]->flushNow();
    lists[1]->flushNow();

    qint64 total = 0;
    for (const auto& [code, count] : countsIn(rows()))
        total += count;
    EXPECT_EQ(total, 2 * kRounds * kScansPerRound);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".bozuk")));
}

// A file another writer left damaged is set aside, and this station's own counts are written in its place.
TEST_F(NotFoundListTest, shouldSetAsideAFileDamagedWhileRunningAndWriteWhatItCounted)
{
    auto list = open();
    list->record(QStringLiteral("A"));
    list->flushNow();
    {
        QFile out(path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("bozuk");
    }
    list->record(QStringLiteral("A"));
    list->flushNow();
    EXPECT_EQ(countsIn(rows()), (std::map<QByteArray, qint64>{{"A", 2}}));
    EXPECT_EQ(bytes(path() + QStringLiteral(".bozuk")), "bozuk");
    ASSERT_EQ(journal_.lines().size(), 1);
    EXPECT_TRUE(journal_.lines()[0].contains(QStringLiteral(".bozuk"))) << journal_.lines()[0].toStdString();
}

// Another writer keeping the lock past the wait: the timer's write waits a turn, the write at exit goes
// ahead without the lock rather than lose the counts, and once the lock is free the timer writes again.
TEST_F(NotFoundListTest, shouldLeaveTheTimersWriteToALockedListButNotTheWriteAtExit)
{
    auto list = open();
    QFile otherWriter(list->lockFile());
    ASSERT_TRUE(otherWriter.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(otherWriter.handle(), LOCK_EX | LOCK_NB), 0);

    list->record(QStringLiteral("A"));
    advance(60);
    list->flush();
    EXPECT_FALSE(QFile::exists(path())) << "the timer wrote under another writer's lock";
    ASSERT_EQ(journal_.lines().size(), 1);
    EXPECT_TRUE(journal_.lines()[0].contains(list->lockFile())) << journal_.lines()[0].toStdString();

    list->flushNow();
    EXPECT_EQ(countsIn(rows()), (std::map<QByteArray, qint64>{{"A", 1}})) << "the write at exit lost the counts";

    otherWriter.close(); // releases the lock
    list->record(QStringLiteral("A"));
    advance(60);
    list->flush();
    EXPECT_EQ(countsIn(rows()), (std::map<QByteArray, qint64>{{"A", 2}}));
    EXPECT_EQ(workbookRows(), csvRows());
    EXPECT_EQ(journal_.lines().size(), 1) << "the same cause is reported once: " << journal_.text().toStdString();
}

// A list that cannot replace the one already there (a full disk) costs no count: the file stays as it
// was, the workbook does not run ahead of it, the failure is reported once, and all that was counted
// meanwhile reaches the file at the first flush after the cause is gone.
TEST_F(NotFoundListTest, shouldKeepEveryCountWhenTheListCannotBeReplacedAndWriteThemOnceItCan)
{
    auto list = open();
    list->record(QStringLiteral("A"));
    list->flushNow();
    const QByteArray file = bytes();
    const QList<QStringList> book = workbookRows();

    // Only the list's temporary file, once written, finds the disk full.
    SetReplaceStepHook([this](ReplaceStep step) {
        const QStringList names = QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files);
        const bool ours = !names.filter(QStringLiteral(".bulunamayanlar.csv.sorvelin-")).isEmpty();
        return step == ReplaceStep::Sync && ours ? ENOSPC : 0;
    });
    list->record(QStringLiteral("A"));
    list->record(QStringLiteral("B"));
    list->flushNow();
    list->record(QStringLiteral("B"));
    list->flushNow();
    EXPECT_EQ(bytes(), file);
    EXPECT_EQ(workbookRows(), book) << "the workbook ran ahead of the file";
    ASSERT_EQ(journal_.lines().size(), 1) << journal_.text().toStdString();
    EXPECT_TRUE(journal_.lines()[0].contains(path())) << journal_.lines()[0].toStdString();

    SetReplaceStepHook({});
    advance(60);
    list->flush();
    EXPECT_EQ(countsIn(rows()), (std::map<QByteArray, qint64>{{"A", 2}, {"B", 2}}));
    EXPECT_EQ(workbookRows(), csvRows());
    ASSERT_EQ(journal_.lines().size(), 2) << journal_.text().toStdString();
    EXPECT_TRUE(journal_.lines()[1].contains(QStringLiteral("yeniden yazılabiliyor")))
        << journal_.lines()[1].toStdString();
}

// Scans counted while the file is being written are not in it: they wait for the next write, neither lost
// nor counted twice, whether that write merges with the file or finds it gone and writes what it knows.
TEST_F(NotFoundListTest, shouldKeepScansCountedDuringAWriteForTheNextOne)
{
    const struct {
        const char* what;
        bool fileGone;
    } cases[] = {{"the file as written", false}, {"the file removed meanwhile", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        QFile::remove(workbook());
        auto list = open();
        list->record(QStringLiteral("A"));
        list->flushNow(); // from here on each write merges with the file
        list->record(QStringLiteral("A"));
        bool scanned = false;
        SetReplaceStepHook([&](ReplaceStep step) {
            if (step == ReplaceStep::Write && !scanned) {
                scanned = true;
                list->record(QStringLiteral("A"));
                list->record(QStringLiteral("B"));
            }
            return 0;
        });
        list->flushNow();
        SetReplaceStepHook({});
        ASSERT_TRUE(scanned);
        EXPECT_EQ(countsIn(rows()), (std::map<QByteArray, qint64>{{"A", 2}}));

        if (c.fileGone) {
            ASSERT_TRUE(QFile::remove(path()));
        }
        list->flushNow();
        EXPECT_EQ(countsIn(rows()), (std::map<QByteArray, qint64>{{"A", 3}, {"B", 1}}));
        EXPECT_TRUE(journal_.lines().isEmpty()) << journal_.text().toStdString();
    }
}

} // namespace
