// SPDX-License-Identifier: MIT
#include "Izleme/IzlemeSettings.h"
#include "Izleme/Metrics.h"
#include "Izleme/Monitor.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <vector>

using sorvelin::izleme::Metrics;
using Result = Metrics::Result;

namespace {

// Sample lines by their series ("name{labels}"), comments left out.
QMap<QByteArray, QByteArray> samples(const QByteArray& text)
{
    // Keyed by the full series text, so a series written twice would keep only its last value.
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Label values may contain spaces, as in istasyon="Kasa 1", so only the last space
        // separates the series from its number.
        const qsizetype space = line.lastIndexOf(' ');
        out.insert(line.left(space), line.mid(space + 1));
    }
    return out;
}

// The labels must stand in the order the metrics text uses, le before istasyon, because samples()
// is searched by exact text. A series that is not found gives an empty value, which fails the
// comparison.
QByteArray bucket(const char* le)
{
    return QByteArray("sorvelin_lookup_duration_seconds_bucket{le=\"") + le + "\",istasyon=\"Kasa 1\"}";
}

// promtool's verdict on a text: its output, empty when it found nothing to say.
QString promtoolCheck(const QByteArray& text, int& exitCode)
{
    QProcess promtool;
    // Remarks on standard error become part of the verdict too.
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStandardPaths::findExecutable(QStringLiteral("promtool")),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    EXPECT_TRUE(promtool.waitForStarted());
    promtool.write(text);
    // promtool reads its input up to the end, so without this it would go on waiting for more.
    promtool.closeWriteChannel();
    EXPECT_TRUE(promtool.waitForFinished(60000));
    exitCode = promtool.exitCode();
    return QString::fromUtf8(promtool.readAll());
}

TEST(MetricsTest, shouldPassPromtoolsCheckWithAwkwardStationNames)
{
    if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        GTEST_SKIP() << "promtool (Debian package prometheus) is not installed";
    // An ordinary name, one with a quote, a backslash, a line break and Turkish letters, and a
    // null one.
    const QString names[] = {QStringLiteral("Kasa 1"), QStringLiteral("Şube \"Merkez\" \\ giriş\nalt kat"),
                             QString()};
    for (const QString& name : names) {
        Metrics metrics(name, QStringLiteral("1.0.0.1"));
        // The calls from here on fill every result and also switch on the dark screen and last
        // known series, which are otherwise left out, so promtool sees those lines as well.
        metrics.setConnected(true);
        metrics.setScreenDark(true);
        metrics.countLastKnown();
        metrics.scan(Result::LastKnown, 0.9);
        metrics.scan(Result::Found, 0.004);
        metrics.scan(Result::NotFound, 0.2);
        metrics.scan(Result::Error, 7);
        metrics.reconnected();
        int exitCode = -1;
        const QString verdict = promtoolCheck(metrics.text(), exitCode);
        EXPECT_EQ(exitCode, 0) << name.toStdString() << "\n" << verdict.toStdString();
        // Any output is a failure here, even when the exit code is 0.
        EXPECT_TRUE(verdict.trimmed().isEmpty()) << verdict.toStdString() << "\n" << metrics.text().toStdString();
    }
}

TEST(MetricsTest, shouldCountEachLookupIntoTheFirstBucketItFitsCumulatively)
{
    Metrics metrics(QStringLiteral("Kasa 1"));
    const double durations[] = {
        0.0005,                                  // on a bound: counts in it
        0.0007,  0.003, 0.003, 0.9, 6.0,         // 6 s is beyond the last bound: +Inf only
        -1.0,    std::numeric_limits<double>::quiet_NaN(), // broken clocks count as 0
    };
    for (double seconds : durations)
        metrics.scan(Result::Found, seconds);

    const auto got = samples(metrics.text());
    // Each count includes the buckets before it. 0.0005, -1 and NaN give 3 in the first; 0.0007
    // makes 4 at 0.001; the two 0.003 make 6 at 0.005; 0.9 makes 7 at 1; and 6.0 appears only in
    // +Inf, which gives 8 and equals the total count.
    const struct {
        const char* le;
        const char* count;
    } expected[] = {{"0.0005", "3"}, {"0.001", "4"}, {"0.0025", "4"}, {"0.005", "6"}, {"0.01", "6"},
                    {"0.025", "6"},  {"0.05", "6"},  {"0.1", "6"},    {"0.25", "6"},  {"0.5", "6"},
                    {"1", "7"},      {"2.5", "7"},   {"5", "7"},      {"+Inf", "8"}};
    for (const auto& e : expected)
        EXPECT_EQ(got.value(bucket(e.le)), e.count) << e.le;
    EXPECT_EQ(got.value("sorvelin_lookup_duration_seconds_count{istasyon=\"Kasa 1\"}"), "8");
    const double sum = got.value("sorvelin_lookup_duration_seconds_sum{istasyon=\"Kasa 1\"}").toDouble();
    // The negative and NaN durations add nothing to the sum; a NaN let through would make the
    // whole sum NaN. The tolerance allows for rounding in the addition and in the printed number.
    EXPECT_NEAR(sum, 0.0005 + 0.0007 + 0.003 + 0.003 + 0.9 + 6.0, 1e-9);
}

TEST(MetricsTest, shouldReportResultsConnectionReconnectsStartAndVersion)
{
    // Taken before the object is built, so it is a lower bound for the start time.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    Metrics metrics(QStringLiteral("Kasa 1"), QStringLiteral("1.2.3.4"));
    for (Result r : {Result::Found, Result::Found, Result::NotFound, Result::Error, Result::Found})
        metrics.scan(r, 0.01);
    metrics.setConnected(true);
    metrics.reconnected();
    metrics.reconnected();

    auto got = samples(metrics.text());
    EXPECT_EQ(got.value("sorvelin_up{istasyon=\"Kasa 1\"}"), "1");
    EXPECT_EQ(got.value("sorvelin_connected{istasyon=\"Kasa 1\"}"), "1");
    EXPECT_EQ(got.value("sorvelin_scans_total{result=\"found\",istasyon=\"Kasa 1\"}"), "3");
    EXPECT_EQ(got.value("sorvelin_scans_total{result=\"not_found\",istasyon=\"Kasa 1\"}"), "1");
    EXPECT_EQ(got.value("sorvelin_scans_total{result=\"error\",istasyon=\"Kasa 1\"}"), "1");
    EXPECT_EQ(got.value("sorvelin_reconnects_total{istasyon=\"Kasa 1\"}"), "2");
    EXPECT_EQ(got.value("sorvelin_build_info{version=\"1.2.3.4\",istasyon=\"Kasa 1\"}"), "1");
    const double start = got.value("sorvelin_start_time_seconds{istasyon=\"Kasa 1\"}").toDouble();
    EXPECT_GE(start, static_cast<double>(before));
    // The current time is cut to whole seconds, while the reported start may have a fraction: a
    // start at 12.7 read back in second 12 needs the bound 13.
    EXPECT_LE(start, static_cast<double>(QDateTime::currentSecsSinceEpoch() + 1));

    // sorvelin_up was 1 without any call to set it; setStopped is what takes it to 0. The text is
    // built again because the earlier one is a snapshot.
    metrics.setConnected(false);
    metrics.setStopped();
    got = samples(metrics.text());
    EXPECT_EQ(got.value("sorvelin_connected{istasyon=\"Kasa 1\"}"), "0");
    EXPECT_EQ(got.value("sorvelin_up{istasyon=\"Kasa 1\"}"), "0");
}

TEST(MetricsTest, shouldSayWhetherTheScreenIsDarkOnlyForAStationThatSaysIt)
{
    Metrics metrics(QStringLiteral("Kasa 1"));
    const QByteArray series = "sorvelin_screen_dark{istasyon=\"Kasa 1\"}";
    EXPECT_FALSE(metrics.text().contains("sorvelin_screen_dark")) << "no dark hours, no line";
    // The first call makes the line appear. Going back to false must then write 0 and not drop the
    // line again.
    for (const bool dark : {true, false}) {
        metrics.setScreenDark(dark);
        EXPECT_EQ(samples(metrics.text()).value(series), dark ? "1" : "0");
    }
}

// Each scan is counted once: one answered from the last known price is no error, and the line is
// written only by a station that keeps last known prices.
TEST(MetricsTest, shouldCountLastKnownAnswersOnlyForAStationThatKeepsThem)
{
    Metrics metrics(QStringLiteral("Kasa 1"));
    const QByteArray series = "sorvelin_scans_total{result=\"last_known\",istasyon=\"Kasa 1\"}";
    EXPECT_FALSE(metrics.text().contains("last_known")) << "no last known prices, no line";
    // Despite its name this counts no scan: it switches the series on, starting at 0, so that the
    // two scans below give 2.
    metrics.countLastKnown();
    EXPECT_EQ(samples(metrics.text()).value(series), "0");
    for (Result r : {Result::LastKnown, Result::Error, Result::LastKnown})
        metrics.scan(r, 0.8);
    const auto got = samples(metrics.text());
    EXPECT_EQ(got.value(series), "2");
    EXPECT_EQ(got.value("sorvelin_scans_total{result=\"error\",istasyon=\"Kasa 1\"}"), "1");
    // Answers from the last known price are timed like the others, so all three scans are in the
    // histogram.
    EXPECT_EQ(got.value("sorvelin_lookup_duration_seconds_count{istasyon=\"Kasa 1\"}"), "3");
}

TEST(MetricsTest, shouldEscapeLabelValuesAsTheFormatWants)
{
    // Only the backslash, the double quote and the line break change. In the mixed case three
    // characters become six, which also shows that the backslashes added for the quote and the
    // line break are not doubled themselves.
    const struct {
        QString value;
        QString escaped;
    } cases[] = {
        {QStringLiteral("Kasa 1"), QStringLiteral("Kasa 1")},
        {QStringLiteral("a\"b"), QStringLiteral("a\\\"b")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        {QStringLiteral("a\nb"), QStringLiteral("a\\nb")},
        {QStringLiteral("\\\"\n"), QStringLiteral("\\\\\\\"\\n")},
        {QStringLiteral("Şube İğdır"), QStringLiteral("Şube İğdır")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Metrics::EscapeLabelValue(c.value), c.escaped) << c.value.toStdString();
        // Every series carries the escaped name, and nothing else breaks the line.
        const QByteArray text = Metrics(c.value).text();
        // The closing 1 is the value of sorvelin_up, which a new object reports without further
        // calls.
        EXPECT_TRUE(text.contains("sorvelin_up{istasyon=\"" + c.escaped.toUtf8() + "\"} 1\n"));
        // A raw line break in the name would split a series in two, and neither piece would hold
        // the complete label.
        for (const QByteArray& line : text.split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#')) {
                EXPECT_TRUE(line.contains("istasyon=\"" + c.escaped.toUtf8() + '"')) << line.toStdString();
            }
        }
    }
}

TEST(MetricsTest, shouldReplaceTheFileReadablyAndReportAFailureWithoutThrowing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sorvelin.prom"));
    // The expected mode 0644 depends on the umask, so it is fixed for the write. The umask belongs
    // to the whole process and is restored before the first assertion that could leave the test.
    const mode_t saved = ::umask(022);
    Metrics metrics(QStringLiteral("Kasa 1"));
    metrics.scan(Result::Found, 0.01);
    const bool written = metrics.writeTo(path);
    ::umask(saved);
    ASSERT_TRUE(written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Nothing is counted between the write and this call, so both texts must agree byte for byte.
    EXPECT_EQ(file.readAll(), metrics.text());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "the node exporter runs as another user";

    // The folder "yok" does not exist, so the write cannot succeed; the failure comes back as
    // false and not as an exception.
    EXPECT_FALSE(metrics.writeTo(dir.filePath(QStringLiteral("yok/sorvelin.prom"))));
}

TEST(MetricsTest, shouldCountScansFromSeveralThreads)
{
    Metrics metrics(QStringLiteral("Kasa 1"));
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    // The threads share the object by reference, so all of them must be joined before its text is
    // read.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&metrics] {
            // Half of the 2000 scans in each thread go to either result, which makes 4 times 1000
            // for each. The duration lies on the 0.001 bound, so that bucket must hold all 8000.
            for (int i = 0; i < kEach; ++i)
                metrics.scan(i % 2 ? Result::Found : Result::NotFound, 0.001);
        });
    for (std::thread& thread : threads)
        thread.join();
    const auto got = samples(metrics.text());
    EXPECT_EQ(got.value("sorvelin_scans_total{result=\"found\",istasyon=\"Kasa 1\"}"), "4000");
    EXPECT_EQ(got.value("sorvelin_scans_total{result=\"not_found\",istasyon=\"Kasa 1\"}"), "4000");
    EXPECT_EQ(got.value(bucket("0.001")), "8000");
}

} // namespace

// ---- where the metrics may go -----------------------------------------------------------------------------

namespace {

using sorvelin::test::LogCapture;

// A station folder with a settings file holding a password and a PIN hash, and a folder beside it.
struct TargetLayout {
    sorvelin::test::TempStation station;
    // Holds the targets, the links and the state folder, apart from the station's own folder.
    QTemporaryDir work;
    QString settingsFile; // the file itself, behind the link when the case makes one

    // Only builds the path; nothing is created.
    QString at(const char* name) const { return work.filePath(QString::fromUtf8(name)); }
};

struct TargetCase {
    // Also becomes the end of the test's name, so it must be unique and consist of letters and
    // digits.
    const char* name;
    // Makes what the case needs and gives metrikdosyasi's value (relative: from the state folder), or
    // empty when this machine cannot make it.
    std::function<QString(TargetLayout&)> make;
    // Part of the reason, looked for both in the problem text and in the journal line, so the two
    // cannot drift apart.
    const char16_t* refusal; // nullptr: written
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TargetCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class MetricsTargetTest : public ::testing::TestWithParam<TargetCase> {};

// The mode is kept whole, file type included, so a fifo replaced by a regular file shows as a
// change even with equal permissions.
struct FileState {
    mode_t mode;
    QByteArray bytes;
    bool operator==(const FileState&) const = default;
};

// Looks at the path itself and does not follow a link, so a link replaced by a regular file counts
// as a change. A missing path gives nullopt, which lets a before and after comparison also prove
// that no file was created.
std::optional<FileState> stateOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    QFile file(path);
    // Only regular files are opened, since opening a fifo for reading would wait for a writer.
    // Other types are compared by mode alone, with empty bytes.
    const bool regular = S_ISREG(st.st_mode);
    return FileState{st.st_mode, regular && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()};
}

// Compared byte for byte after the writes, so even changed line ends would show.
const QByteArray kSettingsBytes = "[DatabaseName]\r\nserver=kasa-sunucu\r\npassword=gizli\r\n"
                                  "[Ekran]\r\nayarsifresi=pbkdf2-sha256$100000$c2FsdA==$aGFzaA==\r\n";

// Makes a symbolic link and hides the system call of the same name, which is why the hard link
// case below writes ::link. A failed assertion leaves only this function; the test body notices it
// through HasFailure().
void link(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
        << at.toStdString();
}

} // namespace

// Whatever metrikdosyasi names, the station writes a .prom file that is new or regular, and never the
// settings file: a refusal writes nothing, says why in the journal once, and the page shows the same why.
TEST_P(MetricsTargetTest, shouldWriteOnlyANewOrRegularPromFileThatIsNotTheSettingsFile)
{
    const TargetCase& c = GetParam();
    TargetLayout layout;
    ASSERT_TRUE(layout.work.isValid());
    // Set before the case runs, because the cases that move the settings file overwrite this path.
    layout.settingsFile = layout.station.settingsFile();
    QFile settings(layout.settingsFile);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly) && settings.write(kSettingsBytes) == kSettingsBytes.size());
    settings.close();
    // Sets the exact permissions whatever the umask is; they are part of the state compared later.
    ASSERT_EQ(::chmod(QFile::encodeName(layout.settingsFile).constData(), 0660), 0);
    // Relative values start from here, and the relative settings file case builds its path from
    // the same folder.
    const QString state = layout.at("durum/sorvelin");
    ASSERT_TRUE(QDir().mkpath(state));

    // Runs once the settings file exists, since several cases link to it or rename it.
    const QString value = c.make(layout);
    if (value.isEmpty())
        GTEST_SKIP() << "cannot make a device node here";
    // An EXPECT or a link() that failed inside the case does not end this function by itself, and
    // going on would test a layout that was never completed.
    if (HasFailure())
        return;
    const auto stateFolder = [&] { return state; };
    const QString path = sorvelin::izleme::MetricsFilePath(value, stateFolder);
    // Both states are taken after the case has arranged its files, so they describe the final
    // layout and not the one it started from.
    const auto settingsBefore = stateOf(layout.settingsFile);
    const auto targetBefore = stateOf(path);

    // Works from the configured value and the state folder, while writeTo gets the finished path;
    // both routes must come to the same reason.
    const QString problem = sorvelin::izleme::MetricsFileProblem(value, stateFolder);
    Metrics metrics(QStringLiteral("Kasa 1"));
    // Collects from here to the end of the test, so it covers both writes.
    const LogCapture warnings(QtWarningMsg);
    const bool first = metrics.writeTo(path);
    // The second write has two purposes: an accepted target must be replaceable once the station's
    // own file is there, and a refused one must not log its reason again.
    const bool second = metrics.writeTo(path);

    EXPECT_EQ(stateOf(layout.settingsFile), settingsBefore) << "the settings file was overwritten";
    if (c.refusal == nullptr) {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_TRUE(first && second);
        EXPECT_EQ(stateOf(path)->bytes, metrics.text());
        EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.text().toStdString();
        return;
    }
    const QString why = QString::fromUtf16(c.refusal);
    EXPECT_TRUE(problem.contains(why)) << problem.toStdString();
    EXPECT_FALSE(first || second);
    // For a target that did not exist, both states are nullopt, so this also shows that a refusal
    // leaves no new file.
    EXPECT_EQ(stateOf(path), targetBefore) << "the refused target was replaced";
    const QStringList lines = warnings.lines();
    ASSERT_EQ(lines.size(), 1) << "one journal line per reason";
    EXPECT_TRUE(lines.first().contains(why)) << lines.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MetricsTargetTest,
    ::testing::Values(
        TargetCase{"newPromFile", [](TargetLayout& l) { return l.at("sorvelin.prom"); }, nullptr},
        TargetCase{"relativeNewPromFile", [](TargetLayout&) { return QStringLiteral("sorvelin.prom"); }, nullptr},
        TargetCase{"existingRegularPromFile",
                   [](TargetLayout& l) {
                       // The file object closes when the lambda returns, so the old content is on
                       // disk before the first write replaces it.
                       QFile file(l.at("eski.prom"));
                       EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("eski\n") == 5);
                       return l.at("eski.prom");
                   },
                   nullptr},
        TargetCase{"settingsFileByAbsolutePath", [](TargetLayout& l) { return l.settingsFile; },
                   u"ayar dosyasının kendisi"},
        TargetCase{"settingsFileByRelativePath",
                   [](TargetLayout& l) { return QDir(l.at("durum/sorvelin")).relativeFilePath(l.settingsFile); },
                   u"ayar dosyasının kendisi"},
        TargetCase{"settingsFileThroughAPromLink",
                   [](TargetLayout& l) {
                       // The name ends in .prom, so the ending alone would let it pass; the link
                       // has to be followed.
                       link(l.settingsFile, l.at("ayar.prom"));
                       return l.at("ayar.prom");
                   },
                   u"ayar dosyasının kendisi"},
        TargetCase{"settingsFileByASecondNameEndingInProm",
                   [](TargetLayout& l) {
                       // A hard link is a second name for the same file, with no link to resolve.
                       // Comparing paths cannot find the match; the file's identity has to be
                       // compared.
                       EXPECT_EQ(::link(QFile::encodeName(l.settingsFile).constData(),
                                        QFile::encodeName(l.at("ikinci.prom")).constData()),
                                 0);
                       return l.at("ikinci.prom");
                   },
                   u"ayar dosyasının kendisi"},
        // The package's layout: the station's dvayarlar.ini links into a state folder.
        TargetCase{"settingsFileBehindThePackagesLink",
                   [](TargetLayout& l) {
                       const QString real = l.at("lib/dvayarlar.ini");
                       EXPECT_TRUE(QDir().mkpath(l.at("lib")));
                       // Moves the real file into another folder, so that the station's usual path
                       // can become a link to it.
                       EXPECT_TRUE(QFile::rename(l.settingsFile, real));
                       link(real, l.station.settingsFile());
                       // The test must watch the moved file; the old path is now only a link, and
                       // stateOf would not see the bytes behind it.
                       l.settingsFile = real;
                       // The name ends in .ini, yet the expected reason is the settings file, so
                       // that reason comes before the missing .prom ending.
                       return real;
                   },
                   u"ayar dosyasının kendisi"},
        TargetCase{"theLinkItself",
                   [](TargetLayout& l) {
                       const QString real = l.at("lib/dvayarlar.ini");
                       EXPECT_TRUE(QDir().mkpath(l.at("lib")));
                       EXPECT_TRUE(QFile::rename(l.settingsFile, real));
                       link(real, l.station.settingsFile());
                       l.settingsFile = real;
                       // Differs from the case above in naming the link and not the file behind
                       // it. The target state then catches a link that was replaced, and the
                       // settings state catches a changed file.
                       return l.station.settingsFile();
                   },
                   u"ayar dosyasının kendisi"},
        TargetCase{"notEndingInProm", [](TargetLayout& l) { return l.at("sorvelin.txt"); }, u".prom ile bitmeli"},
        TargetCase{"fifo",
                   [](TargetLayout& l) {
                       // Opening this for writing would wait for a reader, so a missed refusal
                       // could hang the station and not just fail.
                       EXPECT_EQ(::mkfifo(QFile::encodeName(l.at("fifo.prom")).constData(), 0600), 0);
                       return l.at("fifo.prom");
                   },
                   u"düzenli bir dosya değil"},
        TargetCase{"linkToADevice",
                   [](TargetLayout& l) {
                       // The type that counts is that of the file behind the link, since a link by
                       // itself is allowed to end in .prom.
                       link(QStringLiteral("/dev/null"), l.at("null.prom"));
                       return l.at("null.prom");
                   },
                   u"düzenli bir dosya değil"},
        TargetCase{"deviceNode",
                   [](TargetLayout& l) {
                       // Only root makes a device node (and only root could overwrite one).
                       if (::mknod(QFile::encodeName(l.at("aygit.prom")).constData(), S_IFCHR | 0600,
                                   makedev(1, 3)) != 0)
                           return QString(); // skipped
                       return l.at("aygit.prom");
                   },
                   u"düzenli bir dosya değil"},
        TargetCase{"folder",
                   [](TargetLayout& l) {
                       // The folder's name has the right ending, so the refusal can only come from
                       // its type.
                       EXPECT_TRUE(QDir().mkpath(l.at("klasor.prom")));
                       return l.at("klasor.prom");
                   },
                   u"klasör olamaz"},
        TargetCase{"linkToAFolder",
                   [](TargetLayout& l) {
                       // Leads to an existing folder, so the reason is the same as for a folder
                       // named directly.
                       link(l.work.path(), l.at("klasor.prom"));
                       return l.at("klasor.prom");
                   },
                   u"klasör olamaz"},
        TargetCase{"linkLoop",
                   [](TargetLayout& l) {
                       // Each link points to the other. The first can be made while its target is
                       // still missing, and together they never lead to a file, so the path gets a
                       // reason of its own.
                       link(l.at("b.prom"), l.at("a.prom"));
                       link(l.at("a.prom"), l.at("b.prom"));
                       return l.at("a.prom");
                   },
                   u"çözülemiyor"}),
    [](const auto& named) { return std::string(named.param.name); });

// The journal names the metrics file only when it is written to: a refused path gets its refusal alone,
// not "Metrikler şuraya yazılıyor" just before it.
TEST(MonitorTest, shouldNameTheMetricsFileOnlyWhenItIsWrittenTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The ending is valid on purpose, so this path is refused for being a folder and not for its
    // name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("klasor.prom")));
    const struct {
        const char* what;
        QString path;
        bool written;
    } cases[] = {
        {"a new .prom file", dir.filePath(QStringLiteral("sorvelin.prom")), true},
        {"a name without .prom", dir.filePath(QStringLiteral("sorvelin.txt")), false},
        {"a folder", dir.filePath(QStringLiteral("klasor.prom")), false},
    };
    for (const auto& c : cases) {
        // Made before the monitor and read after the inner block has destroyed it, so it holds
        // what was logged from construction to destruction. Each case gets its own capture, which
        // keeps one case's lines out of the next.
        const LogCapture journal;
        {
            sorvelin::izleme::IzlemeSettings settings;
            settings.metricsFile = c.path;
            settings.stationName = QStringLiteral("Kasa 1");
            const sorvelin::izleme::Monitor monitor(settings);
        }
        const QString text = journal.text();
        EXPECT_EQ(text.contains(QStringLiteral("Metrikler şuraya yazılıyor")), c.written) << c.what << ":\n"
                                                                                         << text.toStdString();
        // The mirror image of the check above: exactly one of the two messages may appear, so both
        // appearing together fails as surely as neither.
        EXPECT_EQ(text.contains(QStringLiteral("Metrikler yazılmıyor")), !c.written) << c.what << ":\n"
                                                                                    << text.toStdString();
    }
}
