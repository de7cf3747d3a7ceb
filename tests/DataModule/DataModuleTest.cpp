// SPDX-License-Identifier: MIT
// The data module against the private server: settings and their defaults, the regional switch, the
// translation file, and the two connect operations.
#include "DataModule/DataModule.h"
#include "platform/DatabaseErrors.h"
#include "core/Error.h"
#include "platform/ErrorHandler.h"
#include "platform/RegionalStore.h"
#include "relay/Relay.h"
#include "support/AttachPeer.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using sorvelin::test::MessageRecorder;
using sorvelin::test::TempDatabase;
using sorvelin::test::TempStation;
using sorvelin::test::testServer;

namespace {

QString databaseSection(const QString& folder, const QString& name, int port = 0,
                        const QString& password = {})
{
    sorvelin::test::SettingsText text = sorvelin::test::SettingsText::atTestServer(folder, name);
    if (port != 0)
        text.db(QStringLiteral("port"), QString::number(port));
    if (!password.isEmpty())
        text.db(QStringLiteral("password"), password);
    return text;
}

// The clock a data module's rests are measured by, moved by hand: set `passed` to the milliseconds gone.
// Made before the data module it drives, so it outlives the module's threads.
struct HandClock {
    void drive(TDM& dm)
    {
        dm.setClock([this] { return start + std::chrono::milliseconds(passed.load()); });
    }
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<std::chrono::milliseconds::rep> passed{0};
};

class DataModuleTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    TempStation station;
};

} // namespace

TEST_F(DataModuleTest, shouldTakeTheDefaultsWithoutADatabaseSection)
{
    station.writeSettings(QStringLiteral("[genel]\nfoo=bar\n"));
    TDM dm;
    const TVeritabani& v = dm.veritabani();
    EXPECT_EQ(v.server, QStringLiteral("localhost"));
    EXPECT_EQ(v.username, QStringLiteral("SYSDBA"));
    EXPECT_EQ(v.port, 3050);
    EXPECT_TRUE(v.datayolu.isEmpty());
    EXPECT_TRUE(v.veritabaniadi.isEmpty());
    EXPECT_FALSE(dm.firmDatabase().connected());
    EXPECT_FALSE(dm.firmsDatabase().connected());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DataModuleTest, shouldReadThePortOrFallBackTo3050)
{
    const struct {
        const char* line;
        qint32 port;
    } cases[] = {
        {"port=abc", 3050},    {"port=0", 3050},
        {"port=-5", 3050},     {"port=3051", 3051},
        {"port=", 3050},       {"port=  3051  ", 3051},
        {"port=70000", 70000}, {"port=99999999999", 3050},
        {"port=30x", 3050},    {"", 3050},
    };
    for (const auto& c : cases) {
        station.writeSettings(QStringLiteral("[DatabaseName]\n%1\n").arg(QLatin1String(c.line)));
        TDM dm;
        EXPECT_EQ(dm.veritabani().port, c.port) << c.line;
    }
}

TEST_F(DataModuleTest, shouldTrimTheValues)
{
    station.writeSettings(
        QStringLiteral("[DatabaseName]\nserver=\t db.local \nusername= ali \npassword=\"  gizli  \"\n"
                       "datayolu= /data/ \nveritabaniadi= FIRMA1 \n"));
    TDM dm;
    const TVeritabani& v = dm.veritabani();
    EXPECT_EQ(v.server, QStringLiteral("db.local"));
    EXPECT_EQ(v.username, QStringLiteral("ali"));
    EXPECT_EQ(v.password, QStringLiteral("gizli"));
    EXPECT_EQ(v.datayolu, QStringLiteral("/data/"));
    EXPECT_EQ(v.veritabaniadi, QStringLiteral("FIRMA1"));
}

TEST_F(DataModuleTest, shouldWriteTheRegionalSettingsOnlyForCapitalE)
{
    for (const char* value : {"E", "e", "1", "", "H", "Evet"}) {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        station.writeSettings(QStringLiteral("[genel]\nbolgedil_kontrol_et=%1\n").arg(QLatin1String(value)));
        TDM dm;
        QFile store(sorvelin::regional::StorePath());
        if (QLatin1String(value) == QLatin1String("E")) {
            ASSERT_TRUE(store.open(QIODevice::ReadOnly)) << value;
            const QString text = QString::fromUtf8(store.readAll());
            const QStringList lines =
                text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
            EXPECT_EQ(lines, (QStringList{QStringLiteral("[International]"), QStringLiteral("sDate=."),
                                          QStringLiteral("sDecimal=,"), QStringLiteral("sThousand=."),
                                          QStringLiteral("sShortDate=dd.MM.yyyy")}));
        } else {
            EXPECT_FALSE(store.exists()) << value;
        }
    }
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(DataModuleTest, shouldShowARegionalStoreFailureAndKeepTheSettingsRead)
{
    QTemporaryDir config;
    // A file where the store's folder should be: the store cannot be written.
    QFile blocker(config.path() + QStringLiteral("/sorvelin"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    station.writeSettings(
        QStringLiteral("[DatabaseName]\nserver=db.local\nport=3051\n[genel]\nbolgedil_kontrol_et=E\n"));
    QFile translation(station.folder() + QStringLiteral("cxTurkce.ini"));
    ASSERT_TRUE(translation.open(QIODevice::WriteOnly));
    translation.write("[tr]\nOK=Tamam\n");
    translation.close();

    TDM dm;
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_FALSE(messages.shown.first().isEmpty());
    EXPECT_EQ(dm.veritabani().server, QStringLiteral("db.local"));
    EXPECT_EQ(dm.veritabani().port, 3051);
    // The translation step after the failure did not run.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
}

// cxTurkce.ini as a Windows station keeps it (Windows-1254) or as an editor here saves it: each gives the
// same Turkish texts, ş, ı and ğ included.
namespace {

struct TranslationFile {
    const char* what;
    QByteArray bytes;
};

void PrintTo(const TranslationFile& file, std::ostream* os)
{
    *os << file.what;
}

const QString kTranslationText = QStringLiteral("; Türkçe\r\n[Düğmeler]\r\nOK=Tamam\r\nCancel=İptal\r\n"
                                                "No=Hayır\r\nDiscard=Boşver\r\n&Rename=&Değiştir\r\n");

QByteArray utf16LeWithMark(const QString& text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    return bytes;
}

class TranslationFileTest : public DataModuleTest, public ::testing::WithParamInterface<TranslationFile> {};

} // namespace

TEST_P(TranslationFileTest, shouldGiveTheTurkishTextsOfTheToolkitsDialogs)
{
    QFile translation(station.folder() + QStringLiteral("cxTurkce.ini"));
    ASSERT_TRUE(translation.open(QIODevice::WriteOnly));
    translation.write(GetParam().bytes);
    translation.close();
    TDM dm;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("Tamam"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("İptal"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "No"), QStringLiteral("Hayır"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Discard"), QStringLiteral("Boşver"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Rename"), QStringLiteral("&Değiştir"));
    EXPECT_TRUE(messages.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, TranslationFileTest,
    ::testing::Values(
        TranslationFile{"utf8", kTranslationText.toUtf8()},
        TranslationFile{"utf8WithMark", QByteArray("\xEF\xBB\xBF") + kTranslationText.toUtf8()},
        TranslationFile{"utf16LeWithMark", utf16LeWithMark(kTranslationText)},
        // Written out byte by byte, so the expectation does not come from the decoder under test.
        TranslationFile{"windows1254", QByteArray("; T\xFCrk\xE7\x65\r\n[D\xFC\xF0meler]\r\nOK=Tamam\r\n"
                                                  "Cancel=\xDDptal\r\nNo=Hay\xFDr\r\nDiscard=Bo\xFEver\r\n"
                                                  "&Rename=&De\xF0i\xFEtir\r\n")}),
    [](const ::testing::TestParamInfo<TranslationFile>& p) { return std::string(p.param.what); });

TEST_F(DataModuleTest, shouldIgnoreAnUnreadableTranslationFile)
{
    // A folder by the file's name cannot be read as a file.
    ASSERT_TRUE(QDir(station.folder()).mkdir(QStringLiteral("cxTurkce.ini")));
    TDM dm;
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DataModuleTest, shouldOpenTheFirmDatabaseOnConnectDb)
{
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    station.writeSettings(databaseSection(firm.folder(), QStringLiteral("FIRMA1")));
    TDM dm;
    const TRtn rtn = dm.Connect_DB();
    EXPECT_TRUE(rtn.Status);
    EXPECT_TRUE(rtn.Error.isEmpty());
    EXPECT_EQ(rtn.ValueInt, 0);
    EXPECT_TRUE(rtn.ValueStr.isEmpty());
    ASSERT_TRUE(rtn.ValueJS);
    EXPECT_TRUE(rtn.ValueJS->isEmpty());
    EXPECT_TRUE(dm.firmDatabase().connected());
    EXPECT_EQ(dm.firmDatabase().database(), firm.folder() + QStringLiteral("/FIRMA1.FDB"));

    // A second connect closes and opens again.
    const TRtn again = dm.Connect_DB();
    EXPECT_TRUE(again.Status);
    EXPECT_TRUE(dm.firmDatabase().connected());
}

// Without a password in the settings the station logs in with the build's fallback password: a user whose
// password is exactly that one gets in, and a wrong password in the settings keeps the same user out.
TEST_F(DataModuleTest, shouldLogInWithTheFallbackPasswordWhenTheSettingsGiveNone)
{
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    const QString user = QStringLiteral("SORVELIN_YEDEK");
    QString quoted = sorvelin::FallbackPassword();
    quoted.replace(u'\'', QStringLiteral("''"));
    firm.execute(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2'").arg(user, quoted));
    const auto dropUser = qScopeGuard([&] { firm.execute(QStringLiteral("DROP USER %1").arg(user)); });
    firm.execute(QStringList{QStringLiteral("GRANT SELECT ON W_BARKOD TO %1").arg(user),
                             QStringLiteral("GRANT SELECT ON STOKKART TO %1").arg(user)});

    // No password: the build's fallback one is what the station sends.
    const QString settings = sorvelin::test::SettingsText::atTestServer(firm.folder())
                                 .db(QStringLiteral("username"), user)
                                 .remove(QStringLiteral("DatabaseName"), QStringLiteral("password"));
    station.writeSettings(settings);
    {
        TDM dm;
        const TRtn rtn = dm.Connect_DB();
        EXPECT_TRUE(rtn.Status) << rtn.Error.toStdString();
        EXPECT_TRUE(dm.firmDatabase().connected());
    }
    station.writeSettings(settings + QStringLiteral("password=yanlis\n"));
    {
        TDM dm;
        const TRtn rtn = dm.Connect_DB();
        EXPECT_FALSE(rtn.Status);
        EXPECT_FALSE(dm.firmDatabase().connected());
    }
}

TEST_F(DataModuleTest, shouldReportConnectFailuresThroughTheResult)
{
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    const struct {
        const char* what;
        QString settings;
    } cases[] = {
        {"wrong password",
         databaseSection(firm.folder(), QStringLiteral("FIRMA1"), 0, QStringLiteral("yanlis"))},
        {"missing database file", databaseSection(firm.folder(), QStringLiteral("YOK"))},
        {"nothing listening", databaseSection(firm.folder(), QStringLiteral("FIRMA1"), 1)},
    };
    for (const auto& c : cases) {
        station.writeSettings(c.settings);
        TDM dm;
        const TRtn rtn = dm.Connect_DB();
        EXPECT_FALSE(rtn.Status) << c.what;
        EXPECT_FALSE(rtn.Error.isEmpty()) << c.what;
        EXPECT_FALSE(dm.firmDatabase().connected()) << c.what;
        // The failed connection keeps its new parameters for the next attempt.
        EXPECT_TRUE(dm.firmDatabase().database().endsWith(QStringLiteral(".FDB"))) << c.what;
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DataModuleTest, shouldOpenTheFirmDatabaseWithoutTheFirmsDatabase)
{
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    station.writeSettings(databaseSection(firm.folder(), QStringLiteral("FIRMA1")));
    TDM dm;
    const TRtn main = dm.Connect_MAIN();
    EXPECT_FALSE(main.Status);
    EXPECT_FALSE(main.Error.isEmpty());
    EXPECT_TRUE(dm.Connect_DB().Status);

    firm.createSibling(QStringLiteral("FIRMALAR.FDB"));
    EXPECT_TRUE(dm.Connect_MAIN().Status);
    EXPECT_TRUE(dm.firmsDatabase().connected());
}

TEST_F(DataModuleTest, shouldDoubleTheSeparatorOfAFolderEndingInOne)
{
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    firm.createSibling(QStringLiteral("FIRMALAR.FDB"));
    station.writeSettings(databaseSection(firm.folder() + QStringLiteral("/"), QStringLiteral("FIRMA1")));
    TDM dm;
    EXPECT_TRUE(dm.Connect_DB().Status);
    EXPECT_TRUE(dm.Connect_MAIN().Status);
    EXPECT_EQ(dm.firmDatabase().database(), firm.folder() + QStringLiteral("//FIRMA1.FDB"));
    EXPECT_EQ(dm.firmsDatabase().database(), firm.folder() + QStringLiteral("//FIRMALAR.FDB"));
}

TEST_F(DataModuleTest, shouldJoinAWindowsFolderWithABackslash)
{
    station.writeSettings(QStringLiteral("[DatabaseName]\nserver=127.0.0.1\nport=1\ndatayolu=C:\\Veri\n"
                                         "veritabaniadi=FIRMA1\n"));
    TDM dm;
    EXPECT_FALSE(dm.Connect_DB().Status);
    EXPECT_EQ(dm.firmDatabase().database(), QStringLiteral("C:\\Veri\\FIRMA1.FDB"));
}

TEST_F(DataModuleTest, shouldFailAQueryBeforeTheFirstConnectWithTheConnectionsError)
{
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    station.writeSettings(databaseSection(firm.folder(), QStringLiteral("FIRMA1")));
    TDM dm;
    // The connection holds only its stored parameters: no database path yet.
    EXPECT_TRUE(dm.firmDatabase().database().isEmpty());
    sorvelin::db::Query query(dm.firmDatabase());
    query.setSql(QStringLiteral("SELECT * FROM SABITAYARLAR WHERE ID=1"));
    EXPECT_THROW(query.open(), sorvelin::Error);
    EXPECT_FALSE(dm.firmDatabase().connected());

    // After the connect, the same query runs on the parameters the connect set.
    ASSERT_TRUE(dm.Connect_DB().Status);
    sorvelin::db::Query again(dm.firmDatabase());
    again.setSql(QStringLiteral("SELECT * FROM SABITAYARLAR WHERE ID=1"));
    again.open();
    EXPECT_TRUE(again.isEmpty());
}

namespace {

using sorvelin::test::AttachPeer;
using sorvelin::test::LogCapture;
using sorvelin::test::SettingsText;

} // namespace

// A 3.0 server sent a data folder that loops crashes; one this machine cannot resolve is refused before
// anything goes out, and so is one the server resolves by itself ("~", "." and ".."). A folder merely
// missing here is still sent: the server may see other disks.
TEST_F(DataModuleTest, shouldRefuseADataFolderThisMachineCannotResolveBeforeAnyAttach)
{
    QTemporaryDir dir;
    const QString loop = dir.path() + QStringLiteral("/l1");
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/l2"), loop));
    ASSERT_TRUE(QFile::link(loop, dir.path() + QStringLiteral("/l2")));
    const struct {
        const char* what;
        QString folder;
        const char* refusal; // null: sent to the server
    } cases[] = {
        {"a link loop", loop, "döngü"},
        {"a folder inside a link loop", loop + QStringLiteral("/firma"), "döngü"},
        {"a name too long for the file system", dir.path() + u'/' + QString(300, u'a'), "çok uzun"},
        // The server resolves these itself: a missing folder, "..", then a loop crashed it all the same.
        {"a missing folder, .., then a loop", dir.path() + QStringLiteral("/yok/../l1"), "içeremez"},
        {"a . component", dir.path() + QStringLiteral("/./firma"), "içeremez"},
        {"a user's home", QStringLiteral("~root/..") + dir.path() + QStringLiteral("/l1"), "başlayamaz"},
        {"a home alone", QStringLiteral("~/firma"), "başlayamaz"},
        {"a name with dots", dir.path() + QStringLiteral("/firma..yedek"), nullptr},
        {"a folder missing here", dir.path() + QStringLiteral("/yok"), nullptr},
        {"a Windows server's folder", QStringLiteral("C:\\Firma"), nullptr},
    };
    for (const auto& c : cases) {
        AttachPeer peer(AttachPeer::Mode::Crash);
        station.writeSettings(SettingsText::atServer(peer.port(), QStringLiteral("x"), c.folder));
        TDM dm;
        const TRtn rtn = dm.Connect_DB();
        EXPECT_FALSE(rtn.Status) << c.what;
        if (c.refusal == nullptr) {
            EXPECT_EQ(peer.attaches(), 1) << c.what;
            continue;
        }
        EXPECT_TRUE(rtn.Error.contains(QString::fromUtf8(c.refusal))) << c.what << ": " << rtn.Error.toStdString();
        EXPECT_TRUE(dm.lastError().hasCode(sorvelin::db::kRefusedSetting)) << c.what;
        EXPECT_FALSE(dm.Connect_MAIN().Status) << c.what;
        EXPECT_EQ(peer.attaches(), 0) << c.what;
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

// Whatever made it crash, a server that drops the link on an attach is left alone for a minute: neither
// the healer's retries nor the scans asking for one at once reach it, so no setting can crash it in a loop.
// The first drop rests a few seconds only: a server still starting after a restart may drop one attach.
TEST_F(DataModuleTest, shouldLeaveAServerThatDroppedAnAttachAloneForAMinute)
{
    using namespace std::chrono_literals;
    AttachPeer peer(AttachPeer::Mode::Crash);
    QTemporaryDir dir;
    station.writeSettings(SettingsText::atServer(peer.port(), QStringLiteral("x"), dir.path()));
    const LogCapture journal;
    HandClock clock;
    TDM dm;
    clock.drive(dm);
    constexpr std::chrono::milliseconds first = TDM::kRestAfterFirstDroppedAttach;
    constexpr std::chrono::milliseconds rest = TDM::kRestAfterDroppedAttach;
    static_assert(rest >= 60s && first < rest);

    EXPECT_FALSE(dm.Connect_DB().Status);
    ASSERT_EQ(peer.attaches(), 1);
    EXPECT_TRUE(sorvelin::db::IsAttachDropped(dm.lastError())) << dm.lastError().message().toStdString();
    EXPECT_TRUE(journal.text().contains(QStringLiteral("Sunucu bağlanırken bağlantıyı kesti (çökmüş olabilir); 5 sn "
                                                       "yeniden bağlanılmayacak")))
        << journal.text().toStdString();

    // The waits below end with the attempt asked for, not with their time.
    const struct {
        std::chrono::milliseconds at;
        int attaches; // reached the server by then
    } steps[] = {
        {0ms, 1}, {first - 1ms, 1},                      // turned away for the first few seconds
        {first, 2},                                      // asked again, dropped again: now the minute
        {first + 10s, 2}, {first + rest - 1ms, 2},       // the healer and scans asking, all turned away
        {first + rest, 3},                               // dropped once more: another minute
        {first + rest + 30s, 3}, {first + 2 * rest - 1ms, 3}, {first + 2 * rest, 4},
    };
    dm.startHealing();
    for (const auto& step : steps) {
        clock.passed = step.at.count();
        EXPECT_FALSE(dm.ensureConnected(60s)) << step.at.count() << " ms";
        EXPECT_EQ(peer.attaches(), step.attaches) << step.at.count() << " ms";
        if (peer.attaches() == step.attaches - 1)
            continue;
        // Turned away or dropped, the scan is told why.
        const sorvelin::Error why = dm.lastError();
        EXPECT_TRUE(why.hasCode(sorvelin::db::kServerResting) || sorvelin::db::IsAttachDropped(why));
        EXPECT_TRUE(sorvelin::db::IsLinkLost(why)) << "the healer keeps at it";
    }
    EXPECT_EQ(journal.text().count(QStringLiteral("bağlanırken bağlantıyı kesti (çökmüş olabilir); 60 sn")), 3)
        << journal.text().toStdString();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

// Only an attach that works ends a run of drops: a server that drops one attach again later (restarted once
// more) rests the station the few seconds again, not the minute.
TEST_F(DataModuleTest, shouldRestAFewSecondsForADropAfterAnAttachThatWorked)
{
    using sorvelin::relay::Mode;
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
    station.writeSettings(databaseSection(firm.folder(), QStringLiteral("FIRMA1"), relay.port()));
    const LogCapture journal;
    HandClock clock;
    TDM dm;
    clock.drive(dm);
    constexpr std::chrono::milliseconds first = TDM::kRestAfterFirstDroppedAttach;

    for (int round = 1; round <= 2; ++round) {
        relay.setMode(Mode::DropFirstRequest);
        EXPECT_FALSE(dm.Connect_DB().Status) << round;
        EXPECT_TRUE(sorvelin::db::IsAttachDropped(dm.lastError()))
            << round << ": " << dm.lastError().message().toStdString();
        relay.setMode(Mode::Pass);
        clock.passed += first.count();
        EXPECT_TRUE(dm.Connect_DB().Status) << round << ": " << dm.lastError().message().toStdString();
    }
    EXPECT_EQ(journal.text().count(QStringLiteral("(çökmüş olabilir); 5 sn yeniden bağlanılmayacak")), 2)
        << journal.text().toStdString();
    EXPECT_FALSE(journal.text().contains(QStringLiteral("60 sn"))) << journal.text().toStdString();
}

// A refused login is tried on the server at most once a minute, whatever asks (the healer, scans asking
// at once): a server may lock the account, or fill its log. Meanwhile the scans are told why at once.
TEST_F(DataModuleTest, shouldTryARefusedLoginAgainAtMostOnceAMinute)
{
    using namespace std::chrono_literals;
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    station.writeSettings(databaseSection(firm.folder(), QStringLiteral("FIRMA1"), 0, QStringLiteral("yanlis")));
    HandClock clock;
    TDM dm;
    clock.drive(dm);
    constexpr std::chrono::milliseconds pause = TDM::kRetryRefusedLoginAfter;
    static_assert(pause >= 60s);

    EXPECT_FALSE(dm.Connect_DB().Status);
    ASSERT_TRUE(sorvelin::db::IsLoginRefused(dm.lastError())) << dm.lastError().message().toStdString();
    EXPECT_FALSE(dm.lastError().hasCode(sorvelin::db::kLoginResting));

    const struct {
        std::chrono::milliseconds at;
        bool askedTheServer;
    } steps[] = {
        {0ms, false}, {10s, false}, {pause - 1ms, false}, {pause, true},
        {pause + 1ms, false}, {pause + 50s, false}, {2 * pause, true},
    };
    dm.startHealing();
    for (const auto& step : steps) {
        clock.passed = step.at.count();
        // Returns with the outcome of the attempt asked for, not after its time.
        EXPECT_FALSE(dm.ensureConnected(60s)) << step.at.count() << " ms";
        const sorvelin::Error why = dm.lastError();
        EXPECT_TRUE(sorvelin::db::IsLoginRefused(why)) << step.at.count() << " ms: " << why.message().toStdString();
        EXPECT_EQ(!why.hasCode(sorvelin::db::kLoginResting), step.askedTheServer) << step.at.count() << " ms";
        EXPECT_EQ(sorvelin::db::ProblemText(why), QStringLiteral("Kullanıcı adı veya şifre sunucuca kabul edilmedi."));
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

// firmalar=H leaves FIRMALAR.FDB alone: the opening attaches the firm database only, and Connect_MAIN
// neither attaches nor fails. Without the key (or with E) both are attached, as always.
TEST_F(DataModuleTest, shouldAttachTheFirmsDatabaseUnlessTheSettingsSayNo)
{
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    firm.createSibling(QStringLiteral("FIRMALAR.FDB"));
    const struct {
        const char* what;
        const char* value; // nullptr: no key
        bool attached;
    } cases[] = {{"no key", nullptr, true}, {"E", "E", true}, {"H", "H", false}};
    for (const auto& c : cases) {
        auto settings = sorvelin::test::SettingsText::atTestServer(firm.folder());
        if (c.value != nullptr)
            settings.db(QStringLiteral("firmalar"), QString::fromLatin1(c.value));
        station.writeSettings(settings);
        TDM dm;
        EXPECT_EQ(dm.attachesFirms(), c.attached) << c.what;
        dm.connectBoth();
        EXPECT_TRUE(dm.firmDatabase().connected()) << c.what;
        EXPECT_EQ(dm.firmsDatabase().connected(), c.attached) << c.what;
        const TRtn main = dm.Connect_MAIN();
        EXPECT_EQ(main.Status, c.attached) << c.what;
        EXPECT_TRUE(main.Error.isEmpty()) << c.what << ": " << main.Error.toStdString();
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

namespace {

// Runs `work`; should it not end within a minute, `unstick` is run from another thread so that it does, and
// the test fails.
void endsWithoutTheServer(const char* what, const std::function<void()>& work, const std::function<void()>& unstick)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool unstuck = false;
    std::thread rescue([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            unstuck = true;
            lock.unlock();
            unstick();
        }
    });
    work();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    rescue.join();
    EXPECT_FALSE(unstuck) << what << ": still waiting a minute later";
}

} // namespace

// Many stations of one process (as the chain simulator runs them) lose their links at once while their
// calls hang, have those calls cut, and reconnect all at once, again and again: every cut call returns,
// every station is back each time, and closing them all waits for none of their servers, even with the
// link silent. A cut that freed a descriptor under a waiting thread left some stations waiting on another
// station's socket, and their closing with them.
TEST_F(DataModuleTest, shouldBringEveryStationBackWhenManyReconnectAtOnceAndCloseWithoutWaiting)
{
    using sorvelin::relay::Mode;
    TempDatabase firm(QStringLiteral("FIRMA1.FDB"));
    firm.createSibling(QStringLiteral("FIRMALAR.FDB"));
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
    station.writeSettings(databaseSection(firm.folder(), QStringLiteral("FIRMA1"), relay.port()));
    constexpr int kStations = 12;
    std::vector<std::unique_ptr<TDM>> dms;
    for (int i = 0; i < kStations; ++i) {
        dms.push_back(std::make_unique<TDM>());
        dms.back()->connectBoth();
        ASSERT_TRUE(dms.back()->firmDatabase().connected()) << i;
    }
    const auto ask = [](TDM& dm) {
        sorvelin::db::Query query(dm.firmDatabase());
        query.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE"));
        query.open();
    };
    for (int round = 0; round < 3; ++round) {
        relay.setMode(Mode::Silent);
        std::vector<std::thread> calls;
        std::atomic<int> cut{0};
        for (auto& dm : dms)
            calls.emplace_back([&, raw = dm.get()] {
                try {
                    ask(*raw);
                } catch (const sorvelin::Error& e) {
                    if (e.hasCode(sorvelin::db::kNoAnswer))
                        ++cut;
                }
            });
        endsWithoutTheServer("the cut calls", [&] { for (auto& t : calls) t.join(); },
                             [&] { relay.setMode(Mode::Reset); });
        EXPECT_EQ(cut.load(), kStations) << "round " << round;
        relay.setMode(Mode::Pass);
        for (auto& dm : dms)
            dm->startHealing();
        endsWithoutTheServer(
            "the reconnects",
            [&] {
                for (auto& dm : dms)
                    while (!dm->ensureConnected(std::chrono::milliseconds(200))) {
                    }
            },
            [&] { relay.setMode(Mode::Reset); });
        for (int i = 0; i < kStations; ++i)
            EXPECT_NO_THROW(ask(*dms[static_cast<std::size_t>(i)])) << "round " << round << ", station " << i;
    }
    relay.setMode(Mode::Silent);
    endsWithoutTheServer("closing the stations", [&] { dms.clear(); }, [&] { relay.setMode(Mode::Reset); });
}
