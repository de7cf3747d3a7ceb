// SPDX-License-Identifier: MIT
#include "Izleme/Journal.h"
#include "core/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sorvelin::izleme;

namespace {

// Checks the text of single log lines through JournalLine and DbErrorForLog, then the whole path
// from a Qt logging call to the bytes on standard error. The second group points fd 2 at a
// temporary file, sets JOURNAL_STREAM and calls InstallJournal, in that order, before it logs; the
// file is then read back line by line. Descriptor 2, the environment variable and the message
// handler belong to the whole process, so the fixture puts them back after each test. The fixed
// time here makes the timestamp of plain lines comparable to the millisecond.
const QDateTime kAt(QDate(2024, 3, 5), QTime(14, 7, 9, 123));

// The journald text is the complete prefix, while the plain text is only the level word that
// follows the timestamp.
struct PrefixCase {
    QtMsgType type;
    const char* journald;
    const char* plain;
};

class JournalPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(JournalPrefixTest, shouldStartEachLineWithThePriorityTheJournalReadsOrATimeAndLevelWord)
{
    const PrefixCase& c = GetParam();
    EXPECT_EQ(JournalLine(c.type, "sorvelin.db", QStringLiteral("bağlantı koptu"), JournalStyle::Journald),
              QByteArray(c.journald) + "sorvelin.db: bağlantı koptu\n");
    EXPECT_EQ(JournalLine(c.type, "sorvelin.db", QStringLiteral("bağlantı koptu"), JournalStyle::Plain, kAt),
              QByteArray("2024-03-05 14:07:09.123 ") + c.plain + " sorvelin.db: bağlantı koptu\n");
}

// Critical and fatal share <3>, so only the plain level word tells them apart.
INSTANTIATE_TEST_SUITE_P(Levels, JournalPrefixTest,
                         ::testing::Values(PrefixCase{QtDebugMsg, "<7>", "AYIKLAMA"},
                                           PrefixCase{QtInfoMsg, "<6>", "BİLGİ"},
                                           PrefixCase{QtWarningMsg, "<4>", "UYARI"},
                                           PrefixCase{QtCriticalMsg, "<3>", "HATA"},
                                           PrefixCase{QtFatalMsg, "<3>", "ÖLÜMCÜL"}));

TEST(JournalLineTest, shouldKeepEveryEventOnOneLineSoNoMessageCanForgeAnotherPriority)
{
    // A line feed, a CR LF pair and a lone CR each become the two characters \n, so the pair gives
    // one escape and not two. Other control characters become \x with two hex digits: a tab gives
    // \x09. The "\x1d" literal is split from "01" because the compiler would otherwise read the
    // digits as part of the hex escape.
    const struct {
        QString message;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("a\nb"), "a\\nb"},
        {QStringLiteral("a\r\nb"), "a\\nb"},
        {QStringLiteral("a\rb"), "a\\nb"},
        {QStringLiteral("x\n<3>sahte hata"), "x\\n<3>sahte hata"},
        {QStringLiteral("barkod\x1d" "01"), "barkod\\x1d01"},
        {QStringLiteral("sekme\tve\x7f"), "sekme\\x09ve\\x7f"},
        {QStringLiteral("Şişli İğdır"), "Şişli İğdır"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JournalLine(QtInfoMsg, "sorvelin.app", c.message, JournalStyle::Journald),
                  "<6>sorvelin.app: " + c.expected + '\n')
            << c.message.toStdString();
    }
}

TEST(JournalLineTest, shouldLeaveOutQtsDefaultCategoryName)
{
    // Qt gives this category to messages logged without one, so the text follows the prefix
    // directly.
    EXPECT_EQ(JournalLine(QtWarningMsg, "default", QStringLiteral("x"), JournalStyle::Journald), "<4>x\n");
}

TEST(DbErrorForLogTest, shouldPutTheServerTextOnOneLineWithItsCode)
{
    // The inner line break turns into " / ", while the one at the end is dropped and leaves no
    // separator behind.
    EXPECT_EQ(DbErrorForLog(QStringLiteral("Unable to complete network request to host \"x\".\n"
                                           "-Failed to establish a connection.\n"),
                            335544721),
              QStringLiteral("Veritabanı hatası 335544721: Unable to complete network request to host \"x\". / "
                             "-Failed to establish a connection."));
    // An error made from text alone has no number to show, so the colon follows the fixed words
    // directly.
    EXPECT_EQ(DbErrorForLog(sorvelin::Error(QStringLiteral("bağlantı yok"))),
              QStringLiteral("Veritabanı hatası: bağlantı yok"));
}

// Standard error redirected into a temporary file for the length of a test, the handler installed.
class InstalledJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.filePath(QStringLiteral("stderr")));
        const int fd = ::open(path_.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // dup2 below closes the old fd 2, so this copy is the only way back to the real standard
        // error.
        savedStderr_ = ::dup(STDERR_FILENO);
        ASSERT_GE(savedStderr_, 0);
        ASSERT_EQ(::dup2(fd, STDERR_FILENO), STDERR_FILENO);
        ::close(fd);
    }

    void TearDown() override
    {
        // Qt's default handler returns first, so nothing logged later goes through the journal
        // handler.
        qInstallMessageHandler(nullptr);
        ::unsetenv("JOURNAL_STREAM");
        // TearDown also runs when an assertion in SetUp failed; -1 then means that there is no
        // copy to restore.
        if (savedStderr_ >= 0) {
            ::dup2(savedStderr_, STDERR_FILENO);
            ::close(savedStderr_);
        }
    }

    // "device:inode" as systemd sets it, of the file now behind fd 2 or of another one.
    static QByteArray streamId(int fd)
    {
        struct stat st {};
        // A fatal ASSERT returns without a value, which does not compile in a function that
        // returns something; the same holds in lines().
        EXPECT_EQ(::fstat(fd, &st), 0);
        return QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
               QByteArray::number(static_cast<qulonglong>(st.st_ino));
    }

    // Splitting "a\nb\n" gives "a", "b" and an empty piece, which proves that the last line was
    // ended and is then removed. An empty file gives one empty piece and so no lines.
    QList<QByteArray> lines() const
    {
        QFile file(QFile::decodeName(path_));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> out = file.readAll().split('\n');
        EXPECT_TRUE(out.isEmpty() || out.back().isEmpty()) << "last line not ended";
        if (!out.isEmpty())
            out.removeLast();
        return out;
    }

    // Removed with the fixture, after TearDown has pointed fd 2 away from the file inside it.
    QTemporaryDir dir_;
    QByteArray path_;
    int savedStderr_ = -1;
};

TEST_F(InstalledJournalTest, shouldWritePriorityPrefixesWhenStderrIsTheJournalStream)
{
    ::setenv("JOURNAL_STREAM", streamId(STDERR_FILENO).constData(), 1);
    InstallJournal();
    qCInfo(lcApp) << "istasyon açıldı";
    qCWarning(lcDb) << "bağlantı koptu";
    qCCritical(lcDb) << "sorgu başarısız";
    // Logged but missing from the three lines expected below, since debug output of this category
    // is off by default.
    qCDebug(lcDb) << "ayıklama iletisi varsayılan olarak kapalı";
    const QList<QByteArray> got = lines();
    // Fatal, because the indexing below needs all three entries.
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], "<6>sorvelin.app: istasyon açıldı");
    EXPECT_EQ(got[1], "<4>sorvelin.db: bağlantı koptu");
    EXPECT_EQ(got[2], "<3>sorvelin.db: sorgu başarısız");
}

TEST_F(InstalledJournalTest, shouldWritePlainLinesWithoutJournalOrWhenStderrWasRedirectedElsewhere)
{
    // A well-formed "device:inode" value that belongs to another file, as when standard error was
    // redirected after the variable was set.
    const QByteArray notStderr = [&] {
        QFile other(dir_.filePath(QStringLiteral("other")));
        EXPECT_TRUE(other.open(QIODevice::WriteOnly));
        return streamId(other.handle());
    }();
    // The null array stands for an unset variable, and the last value lacks the "device:inode"
    // form.
    const QByteArray settings[] = {QByteArray(), notStderr, "bozuk"};
    for (const QByteArray& value : settings) {
        if (value.isNull())
            ::unsetenv("JOURNAL_STREAM");
        else
            ::setenv("JOURNAL_STREAM", value.constData(), 1);
        // Installed anew for each value; fd 2 stays the same, so the three lines collect in one
        // file.
        InstallJournal();
        qCWarning(lcSettings) << "uyarı" << value;
    }
    const QList<QByteArray> got = lines();
    ASSERT_EQ(got.size(), 3);
    // Left open at the end, because each message goes on with the value under test.
    static const QRegularExpression plain(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} UYARI sorvelin\.settings: uyarı)"));
    for (const QByteArray& line : got)
        EXPECT_TRUE(plain.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
}

TEST_F(InstalledJournalTest, shouldKeepLinesWholeWhenManyThreadsLogAtOnce)
{
    ::setenv("JOURNAL_STREAM", streamId(STDERR_FILENO).constData(), 1);
    InstallJournal();
    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                qCInfo(lcScan).noquote() << QStringLiteral("iş parçacığı %1 ileti %2 ").arg(t).arg(i) +
                                                QString(200, u'x');
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const QList<QByteArray> got = lines();
    ASSERT_EQ(got.size(), kThreads * kEach);
    // Anchored at both ends with exactly 200 x, so a line cut short or mixed with another thread's
    // text fails.
    static const QRegularExpression whole(
        QStringLiteral(R"(^<6>sorvelin\.scan: iş parçacığı \d ileti \d+ x{200}$)"));
    for (const QByteArray& line : got)
        ASSERT_TRUE(whole.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
}

TEST_F(InstalledJournalTest, shouldLogSettingsSavedByKeyNamesNeverByValues)
{
    ::setenv("JOURNAL_STREAM", streamId(STDERR_FILENO).constData(), 1);
    InstallJournal();
    // The second entry carries a value after "=", and only the part before it may reach the log.
    LogSettingsSaved({QStringLiteral("Server"), QStringLiteral("Password=gizli-parola"), QStringLiteral("Port")});
    const QList<QByteArray> got = lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], "<6>sorvelin.settings: Ayarlar kaydedildi: Server, Password, Port");
    EXPECT_FALSE(got[0].contains("gizli"));
}

} // namespace
