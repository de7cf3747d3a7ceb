// SPDX-License-Identifier: MIT
#include "Izleme/IzlemeSettings.h"
#include "Izleme/Monitor.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <sys/stat.h>

using namespace sorvelin::izleme;

namespace {

// A station folder, a home and a state home of the test's own; the environment is put back afterwards.
class StateFolderTest : public ::testing::Test {
protected:
    // The old values are saved before anything is changed. XDG_STATE_HOME is then removed, so a
    // test that does not set it sees the fallback under the test's own home and never the real
    // one.
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        save("HOME", savedHome_);
        save("XDG_STATE_HOME", savedState_);
        home_ = root_.filePath(QStringLiteral("ev"));
        ASSERT_TRUE(QDir().mkpath(home_));
        ::setenv("HOME", QFile::encodeName(home_).constData(), 1);
        ::unsetenv("XDG_STATE_HOME");
    }
    void TearDown() override
    {
        restore("HOME", savedHome_);
        restore("XDG_STATE_HOME", savedState_);
    }

    // An unset variable leaves the optional empty, which is not the same as one set to an empty
    // text. restore relies on this to unset the first and write back the second.
    static void save(const char* name, std::optional<QByteArray>& into)
    {
        if (qEnvironmentVariableIsSet(name))
            into = qgetenv(name);
    }
    static void restore(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            ::setenv(name, value->constData(), 1);
        else
            ::unsetenv(name);
    }
    // Only the permission bits are kept and the file type is dropped, so the result compares
    // directly with 0700. If stat fails the check is reported and the mode comes back as 0.
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    }

    QTemporaryDir root_;
    QString home_;
    std::optional<QByteArray> savedHome_;
    std::optional<QByteArray> savedState_;
    sorvelin::test::TempStation station_;
};

// The folder comes from where the settings link ends, not from where it lies. With a plain
// settings file the choice falls to the environment, as the tests below show.
TEST_F(StateFolderTest, shouldUseTheFolderOfTheSettingsFileALinkResolvesTo)
{
    // As the Debian package lays it out: the settings beside the executable link into the state folder,
    // here through a relative link and a second link on the way.
    const QString state = root_.filePath(QStringLiteral("var/lib/sorvelin"));
    ASSERT_TRUE(QDir().mkpath(state));
    // Opening for writing is enough to create the empty file; the temporary closes it at once.
    QFile(state + QStringLiteral("/dvayarlar.ini")).open(QIODevice::WriteOnly);
    const QString hop = root_.filePath(QStringLiteral("etc-link.ini"));
    // A relative link target counts from the folder of the link itself, here the root of the
    // test's folder, and not from the working directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("var/lib/sorvelin/dvayarlar.ini"), hop));
    ASSERT_TRUE(QFile::link(hop, station_.settingsFile()));
    // The temporary folder may itself be reached through a link, so the expected path is resolved
    // as well.
    EXPECT_EQ(StateFolder(), QFileInfo(state).canonicalFilePath());

    // A link whose target is still missing names the folder all the same.
    ASSERT_TRUE(QFile::remove(station_.settingsFile()));
    ASSERT_TRUE(QFile::link(root_.filePath(QStringLiteral("yeni/dvayarlar.ini")), station_.settingsFile()));
    // The folder "yeni" is never created here, so its path has to come from the text of the link;
    // a canonical path exists only for what is on the disk.
    EXPECT_EQ(StateFolder(), root_.filePath(QStringLiteral("yeni")));
}

// Asking for the folder also creates it, below XDG_STATE_HOME and open to its owner alone. The
// mode is set at creation only: after the change to 0750 a second call must not tighten it again.
TEST_F(StateFolderTest, shouldUseXdgStateHomeAndCreateTheFolderPrivate)
{
    station_.writeSettings(QStringLiteral("[Server]\n")); // a plain file, not a link
    const QString xdg = root_.filePath(QStringLiteral("durum"));
    ::setenv("XDG_STATE_HOME", QFile::encodeName(xdg).constData(), 1);
    EXPECT_EQ(StateFolder(), xdg + QStringLiteral("/sorvelin"));
    EXPECT_EQ(modeOf(xdg + QStringLiteral("/sorvelin")), 0700u);

    // An existing folder keeps the mode it has.
    ASSERT_EQ(::chmod(QFile::encodeName(xdg + QStringLiteral("/sorvelin")).constData(), 0750), 0);
    EXPECT_EQ(StateFolder(), xdg + QStringLiteral("/sorvelin"));
    EXPECT_EQ(modeOf(xdg + QStringLiteral("/sorvelin")), 0750u);
}

TEST_F(StateFolderTest, shouldFallBackToTheHomeStateFolderWithoutAnAbsoluteXdgStateHome)
{
    // The cast gives the three entries one type, without which the list could not be deduced. They
    // stand for a variable that is unset, empty and relative; the XDG rules have a relative path
    // ignored.
    for (const char* value : {static_cast<const char*>(nullptr), "", "goreli/yol"}) {
        if (value)
            ::setenv("XDG_STATE_HOME", value, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(StateFolder(), home_ + QStringLiteral("/.local/state/sorvelin")) << (value ? value : "(unset)");
    }
    EXPECT_EQ(modeOf(home_ + QStringLiteral("/.local/state/sorvelin")), 0700u);
}

// The reader fills in what the section leaves open: a missing station name becomes the machine's
// host name, and a relative metrics path is put below the state folder. Section and key names are
// found whatever their case, as the last entry shows.
TEST_F(StateFolderTest, shouldReadTheIzlemeSectionWithEverythingOffWhenAbsent)
{
    const QString xdg = root_.filePath(QStringLiteral("durum"));
    ::setenv("XDG_STATE_HOME", QFile::encodeName(xdg).constData(), 1);
    const struct {
        const char* settings;
        bool notFound;
        QString metrics;
        QString station;
    } cases[] = {
        {"[Server]\nServer=127.0.0.1\n", false, {}, QSysInfo::machineHostName()},
        {"[Izleme]\nbulunamayanlar=E\nmetrikdosyasi=/var/lib/prometheus/node-exporter/sorvelin.prom\n"
         "istasyon=Kasa 1\n",
         true, QStringLiteral("/var/lib/prometheus/node-exporter/sorvelin.prom"), QStringLiteral("Kasa 1")},
        {"[Izleme]\nbulunamayanlar=H\nmetrikdosyasi=sorvelin.prom\n", false,
         xdg + QStringLiteral("/sorvelin/sorvelin.prom"), QSysInfo::machineHostName()},
        {"[izleme]\nBulunamayanlar=1\n", true, {}, QSysInfo::machineHostName()},
    };
    for (const auto& c : cases) {
        station_.writeSettings(QString::fromUtf8(c.settings));
        const IzlemeSettings got = ReadIzlemeSettings();
        EXPECT_EQ(got.notFoundList, c.notFound) << c.settings;
        EXPECT_EQ(got.metricsFile, c.metrics) << c.settings;
        EXPECT_EQ(got.stationName, c.station) << c.settings;
    }
}

// The same section without anything filled in: the relative path stays relative and the missing
// name stays empty. A page that got the completed values would write them back as if they had been
// typed in.
TEST_F(StateFolderTest, shouldGiveThePageTheSectionAsWritten)
{
    const QString xdg = root_.filePath(QStringLiteral("durum"));
    ::setenv("XDG_STATE_HOME", QFile::encodeName(xdg).constData(), 1);
    station_.writeSettings(QStringLiteral("[Izleme]\nbulunamayanlar=e\nmetrikdosyasi=sorvelin.prom\n"));
    const IzlemeSettings got = ReadIzlemeSection();
    EXPECT_TRUE(got.notFoundList);
    EXPECT_EQ(got.metricsFile, QStringLiteral("sorvelin.prom"));
    EXPECT_EQ(got.stationName, QString());
    EXPECT_FALSE(QFileInfo::exists(xdg)) << "reading the section as written needs no state folder";
}

// The rules the reader and the settings page share. The state folder is asked for only when a path is
// relative, as asking creates it.
struct MetricsCase {
    const char* what;
    QString value;
    QString path; // what the station writes to
    bool asksForState;
    QString refusalMentions; // empty: the page saves it
};

// Names the case by its description, so that a failure does not print the bytes of the struct.
void PrintTo(const MetricsCase& c, std::ostream* os)
{
    *os << c.what;
}

class MetricsFileRule : public ::testing::TestWithParam<MetricsCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(state_.isValid());
        // A folder with the name of a metrics file, so the refusal has to come from what is on the
        // disk and not from the look of the name.
        ASSERT_TRUE(QDir().mkpath(state_.filePath(QStringLiteral("klasor.prom"))));
    }
    QTemporaryDir state_;
};

TEST_P(MetricsFileRule, shouldTakeARelativePathFromTheStateFolderAndRefuseAFolder)
{
    const MetricsCase& c = GetParam();
    bool asked = false;
    // Stands in for the real state folder and notes whether it was asked for, so the test can see
    // that an absolute or empty path leaves it alone.
    const auto stateFolder = [&] {
        asked = true;
        return state_.path();
    };
    // The cases are built before the fixture has its temporary folder, so they carry %1 in its
    // place. "%1/alt/sorvelin.prom" becomes that file below state_; a path without the mark is
    // compared as it is.
    const QString expected = c.path.contains(u"%1") ? c.path.arg(state_.path()) : c.path;
    EXPECT_EQ(MetricsFilePath(c.value, stateFolder), expected);
    // Checked before MetricsFileProblem is called, as that gets the same function and could set
    // the flag too.
    EXPECT_EQ(asked, c.asksForState);
    const QString refusal = MetricsFileProblem(c.value, stateFolder);
    if (c.refusalMentions.isEmpty()) {
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    } else {
        EXPECT_TRUE(refusal.contains(c.refusalMentions)) << refusal.toStdString();
    }
}

// Working out the path and judging it are separate: a value with a line break or a tab still
// yields a path, and only the second call refuses it. The blanks in " klasor.prom " stay in the
// path, while the check finds the folder without them.
INSTANTIATE_TEST_SUITE_P(
    Paths, MetricsFileRule,
    ::testing::Values(
        MetricsCase{"empty: no metrics file", QString(), QString(), false, {}},
        MetricsCase{"absolute",
                    "/var/lib/sorvelin-metrik/sorvelin.prom",
                    "/var/lib/sorvelin-metrik/sorvelin.prom",
                    false,
                    {}},
        MetricsCase{"relative", "sorvelin.prom", "%1/sorvelin.prom", true, {}},
        MetricsCase{"relative in a subfolder", "alt/sorvelin.prom", "%1/alt/sorvelin.prom", true, {}},
        MetricsCase{"a folder, by its relative name", "klasor.prom", "%1/klasor.prom", true, "klasör olamaz"},
        MetricsCase{"a folder, by its absolute name", "/tmp", "/tmp", false, "klasör olamaz: /tmp"},
        // The settings file gives the station the value trimmed; the page checks what it will get.
        MetricsCase{"a folder, with blanks around", " klasor.prom ", "%1/ klasor.prom ", true,
                    "klasör olamaz"},
        MetricsCase{"a line break", "/tmp/a\nb.prom", "/tmp/a\nb.prom", false, "denetim karakteri"},
        MetricsCase{"a tab", "sorvelin\t.prom", "%1/sorvelin\t.prom", true, "denetim karakteri"}));

// Blanks, quotes, braces and Turkish letters are all allowed in a name. The character 0x7f is the
// control character that lies above the printable ASCII range, so a test for values below 0x20
// alone would let it through.
TEST(StationNameRule, shouldRefuseOnlyControlCharacters)
{
    const struct {
        QString name;
        bool refused;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("Kadıköy kasa 2"), false},
        {QStringLiteral("Kasa \"2\" {ön}"), false}, // quoted when written into a label, not refused
        {QStringLiteral("Kasa\t3"), true},
        {QStringLiteral("Kasa\n3"), true},
        {QStringLiteral("Kasa") + QChar(0x7f), true},
    };
    for (const auto& c : cases) {
        const QString refusal = StationNameProblem(c.name);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.name.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("denetim karakteri"))) << refusal.toStdString();
        }
    }
}

// With default settings neither part is created, and both getters give null, which callers have to
// expect. A scan is still accepted and simply leaves nothing behind.
TEST_F(StateFolderTest, shouldLeaveNoFileBehindWhenMonitoringIsOff)
{
    const QString xdg = root_.filePath(QStringLiteral("durum"));
    ::setenv("XDG_STATE_HOME", QFile::encodeName(xdg).constData(), 1);
    {
        // The inner block ends the monitor before the folder is looked for, so a file written on
        // its way out would be noticed too.
        Monitor monitor(IzlemeSettings{});
        monitor.scanned(QStringLiteral("123"), Metrics::Result::NotFound, 0.01);
        EXPECT_EQ(monitor.notFoundList(), nullptr);
        EXPECT_EQ(monitor.metrics(), nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(xdg)) << "created a state folder the settings never asked for";
}

// The metrics path is absolute and lies outside the state folder, while the list of codes goes
// into the state folder under its own name. One run from start to stop therefore checks both
// places.
TEST_F(StateFolderTest, shouldRecordNotFoundCodesAndWriteBothFilesAtStop)
{
    const QString xdg = root_.filePath(QStringLiteral("durum"));
    ::setenv("XDG_STATE_HOME", QFile::encodeName(xdg).constData(), 1);
    IzlemeSettings settings;
    settings.notFoundList = true;
    settings.metricsFile = root_.filePath(QStringLiteral("sorvelin.prom"));
    settings.stationName = QStringLiteral("Kasa 1");
    // A file that cannot be opened reads as empty, so the searches for a line in it fail plainly.
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    Monitor monitor(settings);
    EXPECT_TRUE(read(settings.metricsFile).contains("sorvelin_up{istasyon=\"Kasa 1\"} 1\n"))
        << "the metrics file is there from the start";
    monitor.setConnected(true);
    monitor.scanned(QStringLiteral("8690000000012"), Metrics::Result::Found, 0.002);
    monitor.scanned(QStringLiteral("404"), Metrics::Result::NotFound, 0.003);
    monitor.scanned(QStringLiteral("500"), Metrics::Result::Error, 1.5);
    monitor.stop();
    // A scan that comes after stop counts nowhere: the code stays out of the list, and the totals
    // below stay at one not found and three lookups.
    monitor.scanned(QStringLiteral("sonra"), Metrics::Result::NotFound, 0.003);
    monitor.stop(); // once only: the files keep what stop wrote

    const QByteArray csv = read(xdg + QStringLiteral("/sorvelin/bulunamayanlar.csv"));
    // The code is written as ="404", the form that makes a spreadsheet keep it as text, so leading
    // zeros and long barcodes survive. The 1 after it fits the single scan, and the line break
    // before it shows that the row is not the first line.
    EXPECT_TRUE(csv.contains("\r\n=\"404\";1;")) << csv.toStdString();
    EXPECT_FALSE(csv.contains("8690000000012"));
    EXPECT_FALSE(csv.contains("500;"));
    EXPECT_FALSE(csv.contains("sonra"));
    const QByteArray prom = read(settings.metricsFile);
    // Stop turns sorvelin_up from 1 to 0 but leaves the connection as it was last reported, so the
    // next line still finds 1.
    EXPECT_TRUE(prom.contains("sorvelin_up{istasyon=\"Kasa 1\"} 0\n"));
    EXPECT_TRUE(prom.contains("sorvelin_connected{istasyon=\"Kasa 1\"} 1\n"));
    EXPECT_TRUE(prom.contains("sorvelin_scans_total{result=\"not_found\",istasyon=\"Kasa 1\"} 1\n"));
    // All three outcomes count as lookups, the failed one included: 1 found, 1 not found and 1
    // error make 3.
    EXPECT_TRUE(prom.contains("sorvelin_lookup_duration_seconds_count{istasyon=\"Kasa 1\"} 3\n"));
}

} // namespace
