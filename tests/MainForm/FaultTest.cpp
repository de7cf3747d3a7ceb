// SPDX-License-Identifier: MIT
// The station against a network and a server that misbehave: a relay of the project's own between the
// window and a server of the test's own goes silent or resets, and the server is killed, stopped and
// started. Each case is judged as a customer would: the window kept answering, the trouble was said in
// the window and in no box, and the first scan once all is well again shows the product.
#include "DataModule/DataModule.h"
#include "MainForm/KioskView.h"
#include "MainForm/MainForm.h"
#include "platform/Database.h"
#include "relay/Relay.h"
#include "support/FastClock.h"
#include "support/LogCapture.h"
#include "support/StationFixture.h"

#include <QApplication>
#include <QMutex>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

using sorvelin::relay::Mode;
using sorvelin::relay::Relay;
using sorvelin::test::LogCapture;
using sorvelin::test::MessageRecorder;
using sorvelin::test::OwnServer;
using sorvelin::test::TempDatabase;
using sorvelin::test::TempStation;

// What a customer waits at most for the window to take a scan's keys, whatever the network does: one
// call cut off after 1 s; the bound leaves room for a busy test machine and still fails a window that
// freezes.
constexpr qint64 kAnswerBoundMs = 4000;

using sorvelin::test::SettingsText;

class FaultTest : public sorvelin::test::StationFixture {
protected:
    void SetUp() override
    {
        file = std::make_unique<TempDatabase>(QStringLiteral("FIRMA1.FDB"));
        file->execute(QStringList{
            QStringLiteral("INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (1, 'Elma', 'KG', 1, 3.5)"),
            QStringLiteral("INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, 'A1', 1)")});
        file->createSibling(QStringLiteral("FIRMALAR.FDB"));
        server = std::make_unique<OwnServer>();
        relay = std::make_unique<Relay>(static_cast<std::uint16_t>(server->port()));
        station.writeSettings(SettingsText::atServer(relay->port(), server->password(), file->folder()));
        ticker.setInterval(20);
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start();
    }

    void TearDown() override
    {
        stop();
        relay.reset();
        server.reset();
    }

    // Creates the station as the entry does and waits for its opening to end.
    void start(const std::function<void(TDM&)>& beforeShow = {}, bool kiosk = false)
    {
        startAsWritten(
            [&](sorvelin::Station& s) {
                s.dataModule().setClock(sorvelin::test::FastClock());
                if (beforeShow)
                    beforeShow(s.dataModule());
            },
            kiosk);
    }

    // Types the barcode and Enter; returns how long the window took to take them.
    qint64 timedScan(const QString& barcode)
    {
        QElapsedTimer took;
        took.start();
        scan(barcode);
        return took.elapsed();
    }

    QString text(const char* name) const { return form->findChild<QLabel*>(QLatin1String(name))->text(); }
    bool idle() const { return form->findChild<QWidget*>(QStringLiteral("PN_Resim"))->isVisibleTo(form); }

    // The window's own timers and ours went on: the event loop was never held for long.
    void expectTicking()
    {
        const int before = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 5; }, 5000)) << "the event loop stalled";
    }

    int visibleWindows() const
    {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            count += w->isVisible() ? 1 : 0;
        return count;
    }

    void expectProductShown()
    {
        EXPECT_FALSE(idle());
        // Only the view on the screen draws it: the kiosk view over the whole window, or the design.
        if (const auto* kiosk = form->findChild<sorvelin::KioskView*>()) {
            EXPECT_EQ(kiosk->barcodeLabel()->text(), QStringLiteral("Barkod: A1"));
            EXPECT_EQ(kiosk->priceLabel(0)->text(), QStringLiteral("3,50 TL"));
        } else {
            EXPECT_EQ(text("Ed_barkod"), QStringLiteral("A1"));
            EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("3,50 TL"));
        }
        EXPECT_EQ(form->databaseNotice(), QString());
    }

    std::unique_ptr<TempDatabase> file;
    std::unique_ptr<OwnServer> server;
    std::unique_ptr<Relay> relay;
    QTimer ticker;
    int ticks = 0;
};

// What goes wrong under a running station, and how it is put right.
struct Fault {
    const char* name;
    std::function<void(Relay&, OwnServer&)> breakIt;
    std::function<void(Relay&, OwnServer&)> mendIt;
};

class RunningStationFault : public FaultTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(RunningStationFault, shouldKeepAnsweringSayItInTheWindowAndHealByItself)
{
    start();
    ASSERT_TRUE(form->isReady()) << messages.shown.join(u'|').toStdString();
    scanAndWait(QStringLiteral("A1"));
    ASSERT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));

    GetParam().breakIt(*relay, *server);
    QElapsedTimer answered;
    answered.start();
    const qint64 took = timedScan(QStringLiteral("A1"));
    EXPECT_LT(took, kAnswerBoundMs) << "the window was held " << took << " ms";
    // The band says it, while the scan waits for the reconnect or once it has failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->databaseNotice().isEmpty(); }, 30000));
    RecordProperty("scan_answered_ms", static_cast<int>(answered.elapsed()));
    std::printf("  %s: the band showed after %lld ms\n", GetParam().name, static_cast<long long>(answered.elapsed()));
    EXPECT_TRUE(form->databaseNotice().startsWith(QStringLiteral("Veritabanına ulaşılamıyor\n")))
        << form->databaseNotice().toStdString();
    EXPECT_TRUE(idle()) << "no barcode over empty prices";
    EXPECT_EQ(form->barcodeBuffer(), QString());
    expectTicking();
    // Scans go on being taken while the trouble lasts, and each is answered.
    EXPECT_LT(timedScan(QStringLiteral("A1")), kAnswerBoundMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scansFinished == 3; }, 60000)) << "a scan was dropped";
    EXPECT_FALSE(form->databaseNotice().isEmpty());

    GetParam().mendIt(*relay, *server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->databaseNotice().isEmpty(); }, 60000))
        << "the station did not find the server again by itself";
    scanAndWait(QStringLiteral("A1"));
    expectProductShown();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    EXPECT_EQ(visibleWindows(), 1);
}

const Fault kRunningFaults[] = {
    {"silentLink", [](Relay& r, OwnServer&) { r.setMode(Mode::Silent); },
     [](Relay& r, OwnServer&) { r.setMode(Mode::Pass); }},
    {"serverKilled", [](Relay&, OwnServer& s) { s.kill(); }, [](Relay&, OwnServer& s) { s.restart(); }},
    {"serverStopped", [](Relay&, OwnServer& s) { s.stop(); }, [](Relay&, OwnServer& s) { s.restart(); }},
    {"linkRefusedWhileReset", [](Relay& r, OwnServer&) { r.setMode(Mode::Reset); },
     [](Relay& r, OwnServer&) { r.setMode(Mode::Pass); }},
};

INSTANTIATE_TEST_SUITE_P(Faults, RunningStationFault, ::testing::ValuesIn(kRunningFaults),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(FaultTest, shouldAnswerTheFirstScanAfterTheLinkWasResetOrTheServerRestarted)
{
    start();
    ASSERT_TRUE(form->isReady()) << messages.shown.join(u'|').toStdString();
    for (const auto& restart : std::vector<std::function<void()>>{
             [&] {
                 relay->setMode(Mode::Reset);
                 relay->setMode(Mode::Pass);
             },
             [&] { server->restart(); }}) {
        scanAndWait(QStringLiteral("A1"));
        ASSERT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));
        form->ac_sifirlaExecute();
        restart();
        // Judged by events: the scan's outcome, however long the reconnect took on a busy machine.
        scanAndWait(QStringLiteral("A1"));
        expectProductShown();
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

// In kiosk mode the waiting is said in the band (a customer's scan would close a box), which goes when the
// opening finishes.
TEST_F(FaultTest, shouldFinishTheOpeningWhenTheServerAnswersLater)
{
    const QString said = QStringLiteral("Veritabanı bağlantısı yapılamadı.");
    for (const bool kiosk : {false, true}) {
        messages.shown.clear();
        // A shop PC that boots faster than the server: nothing answers at first.
        relay->setMode(Mode::Silent);
        start({}, kiosk);
        EXPECT_FALSE(form->isReady());
        EXPECT_EQ(messages.shown, kiosk ? QStringList{} : QStringList{said}) << "kiosk " << kiosk;
        EXPECT_EQ(form->databaseNotice(), kiosk ? said : QString()) << "kiosk " << kiosk;
        expectTicking();

        QSignalSpy finished(&form->model(), &sorvelin::ScreenModel::openingFinished);
        relay->setMode(Mode::Pass);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isReady(); }, 60000)) << "kiosk " << kiosk;
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(form->databaseNotice().isEmpty()) << "kiosk " << kiosk;
        EXPECT_TRUE(form->barcodeTimer().isActive()) << "the countdown runs";
        EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("Satış Fiyatı"));
        scanAndWait(QStringLiteral("A1"));
        expectProductShown();
        EXPECT_EQ(messages.shown.size(), kiosk ? 0 : 1);
        if (!kiosk) {
            EXPECT_EQ(visibleWindows(), 1);
        }
        stop();
    }
}

// What the data module tells the monitoring, recorded from whichever thread says it, and its log lines.
struct ConnectionReport {
    QMutex mutex;
    QStringList events; // "up", "down", "reconnected"
    std::optional<LogCapture> log; // from listen() on
    QList<QMetaObject::Connection> connections;

    void listen(TDM& dm)
    {
        connections << QObject::connect(&dm, &TDM::connectedChanged, &dm,
                                        [this](bool up) { add(up ? "up" : "down"); }, Qt::DirectConnection);
        connections << QObject::connect(&dm, &TDM::reconnected, &dm, [this](double seconds) {
            add(seconds >= 0 ? "reconnected" : "reconnected with a negative time");
        }, Qt::DirectConnection);
        log.emplace();
    }
    ~ConnectionReport()
    {
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }
    void add(const char* event)
    {
        QMutexLocker lock(&mutex);
        events << QString::fromLatin1(event);
    }
    QStringList eventsNow()
    {
        QMutexLocker lock(&mutex);
        return events;
    }
    QString logNow() const { return log ? log->text() : QString(); }
};

TEST_F(FaultTest, shouldReportALostLinkAndItsReconnectOnceAndLogThemWithoutThePassword)
{
    ConnectionReport report;
    start([&](TDM& module) { report.listen(module); });
    ASSERT_TRUE(form->isReady());
    EXPECT_EQ(report.eventsNow(), QStringList{QStringLiteral("up")});

    server->stop();
    scanAndWait(QStringLiteral("A1"));
    EXPECT_FALSE(form->databaseNotice().isEmpty());
    // More scans while it is down are not more losses.
    scanAndWait(QStringLiteral("A1"));
    server->restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return report.eventsNow().contains(QStringLiteral("reconnected")); }, 60000));
    scanAndWait(QStringLiteral("A1"));
    expectProductShown();

    // Failed retries may repeat "down"; the story is one loss, then one reconnect.
    QStringList story = report.eventsNow();
    story.removeDuplicates();
    EXPECT_EQ(story, (QStringList{QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("reconnected")}))
        << report.eventsNow().join(u' ').toStdString();
    EXPECT_EQ(report.eventsNow().count(QStringLiteral("reconnected")), 1);
    EXPECT_EQ(report.eventsNow().last(), QStringLiteral("reconnected"));
    const QString log = report.logNow();
    EXPECT_EQ(log.count(QStringLiteral("Veritabanı bağlantısı koptu: Veritabanı hatası ")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Veritabanı bağlantısı yeniden kuruldu: ")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(server->password())) << log.toStdString();
}

TEST_F(FaultTest, shouldCountALateFirstConnectAsAConnectNotAReconnect)
{
    ConnectionReport report;
    relay->setMode(Mode::Silent);
    start([&](TDM& module) { report.listen(module); });
    EXPECT_FALSE(form->isReady());
    relay->setMode(Mode::Pass);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isReady(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return report.eventsNow().contains(QStringLiteral("up")); }, 5000));
    EXPECT_FALSE(report.eventsNow().contains(QStringLiteral("reconnected")))
        << report.eventsNow().join(u' ').toStdString();
    EXPECT_EQ(report.eventsNow().last(), QStringLiteral("up"));
    const QString log = report.logNow();
    EXPECT_FALSE(log.contains(QStringLiteral("koptu")) || log.contains(QStringLiteral("yeniden kuruldu")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Veritabanına bağlanıldı: 127.0.0.1/"))) << log.toStdString();
}

TEST_F(FaultTest, shouldNotRetryWhenTheFirmDatabaseFileIsMissing)
{
    station.writeSettings(SettingsText::atServer(relay->port(), server->password(), file->folder(), QStringLiteral("YOK")));
    start();
    EXPECT_FALSE(form->isReady());
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Veritabanı bağlantısı yapılamadı.")});
    EXPECT_FALSE(dm->healing());
}

// Settings a Firebird 3 server cannot take are refused before anything is sent: a user name over 31
// bytes made the server abort for every client.
TEST_F(FaultTest, shouldRefuseSettingsTheServerCannotTakeAndLeaveTheServerUp)
{
    const struct {
        QString user;
        QString port;
        QString folder; // empty: the real one
        QString why;
    } cases[] = {
        {QString(32, u'A'), QString(), QString(), QStringLiteral("Kullanıcı adı en fazla 31 bayt")},
        {QString(16, QChar(0x015E)), QString(), QString(), QStringLiteral("Kullanıcı adı en fazla 31 bayt")},
        {QStringLiteral("SYSDBA"), QStringLiteral("70000"), QString(), QStringLiteral("Sunucu portu 1 ile 65535")},
        // three bytes a character, as a settings value holds at most 2047 characters
        {QStringLiteral("SYSDBA"), QString(), QStringLiteral("/") + QString(1500, QChar(0x20AC)),
         QStringLiteral("Veritabanı yolu en fazla 4095 bayt")},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        station.writeSettings(
            SettingsText::atServer(relay->port(), server->password(), c.folder.isEmpty() ? file->folder() : c.folder)
                .db(QStringLiteral("username"), c.user)
                .db(QStringLiteral("port"), c.port.isEmpty() ? QString::number(relay->port()) : c.port));
        relay->resetCounters();
        start();
        EXPECT_FALSE(form->isReady());
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].startsWith(QStringLiteral("Veritabanı bağlantısı yapılamadı.\n") + c.why))
            << messages.shown[0].toStdString();
        EXPECT_EQ(relay->exchanges(), 0u) << "nothing reached the server";
        stop();
    }
    // The server is still there for everyone else.
    sorvelin::db::Connection other;
    other.setServer(QStringLiteral("127.0.0.1"));
    other.setPort(server->port());
    other.setUsername(QStringLiteral("SYSDBA"));
    other.setPassword(server->password());
    other.setDatabase(file->path());
    EXPECT_NO_THROW(other.open());
}

} // namespace
