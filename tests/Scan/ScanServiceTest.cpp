// SPDX-License-Identifier: MIT
// The scan service over the data module, against a server of the test's own behind the project's relay:
// scans that meet a restarted, stopped or silent server, and a link that dies while idle, with the real
// healer. What the service makes of the answers is ScanRetryTest's, over the store in memory.
#include "DataModule/DataModule.h"
#include "DataModule/TdmShop.h"
#include "Scan/DatabaseScanService.h"
#include "relay/Relay.h"
#include "support/FastClock.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = sorvelin::ScanAnswer::Kind;
using Result = sorvelin::ScanResult;
using sorvelin::relay::Mode;
using sorvelin::relay::Relay;
using sorvelin::test::OwnServer;
using sorvelin::test::SettingsText;
using sorvelin::test::TempDatabase;
using sorvelin::test::TempStation;

class ScanServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop = std::make_unique<TempDatabase>();
        shop->execute(QStringList{
            "INSERT INTO STOKKART VALUES (1, 'S1', 'Elma', 'KG', 1, 3.5, 10, NULL, NULL, NULL, NULL)",
            "INSERT INTO STOKKART VALUES (9, 'S9', 'Domates', 'KG', 1, 189.90, NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (1, 'A1', 1, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (2, '2800123', 9, NULL, NULL, NULL, NULL)",
            // A campaign price in list price 2 (its flag off), and a weighed product with a list price.
            "INSERT INTO STOKKART VALUES (2, 'S2', 'Zeytin', 'ADET', 1, 250, 240, 200, NULL, NULL, NULL)",
            "INSERT INTO STOKKART VALUES (10, 'S10', 'Peynir', 'KG', 1, 110, 95, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (3, 'Z2', 2, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (4, '2800124', 10, NULL, NULL, NULL, NULL)",
            "INSERT INTO SABITAYARLAR (ID, FIYATBASLIK, FIYATBASLIK1, FIYATGOS1) VALUES (1, 'Satış', 'Toptan', 'E')",
        });
        server = std::make_unique<OwnServer>();
        relay = std::make_unique<Relay>(static_cast<std::uint16_t>(server->port()));
        station.writeSettings(SettingsText::atServer(relay->port(), server->password(), shop->folder())
                                  .set(QStringLiteral("OndalikHane"), QStringLiteral("fiyathanesi"), 2)
                                  .set(QStringLiteral("Terazi"), QStringLiteral("agirlikonekleri"), QStringLiteral("28")));
        dm = std::make_unique<TDM>();
        dm->setClock(sorvelin::test::FastClock());
        store = std::make_unique<sorvelin::TdmShop>(*dm);
        service = std::make_unique<sorvelin::DatabaseScanService>(*store, *store, *store, sorvelin::ReadScanSettings());
        QObject::connect(service.get(), &sorvelin::ScanService::answered,
                         [this](const sorvelin::ScanAnswer& a) { answers.push_back(a); });
        QObject::connect(service.get(), &sorvelin::ScanService::scanFinished,
                         [this](const QString& code, Result result, double) { finished.push_back({code, result}); });
        service->beginConnecting();
        ASSERT_TRUE(QTest::qWaitFor([&] { return service->connectsDone(); }, 30000));
        ASSERT_TRUE(service->finishConnecting().ready);
        service->loadHeadings();
    }

    void TearDown() override
    {
        service.reset();
        store.reset();
        dm.reset();
        relay.reset();
        server.reset();
    }

    // Waits until n scans have their final outcome.
    void waitForOutcomes(std::size_t n)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() >= n; }, 60000))
            << finished.size() << " of " << n << " scans answered";
    }

    TempStation station;
    std::unique_ptr<TempDatabase> shop;
    std::unique_ptr<OwnServer> server;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<sorvelin::TdmShop> store;
    std::unique_ptr<sorvelin::DatabaseScanService> service;
    std::vector<sorvelin::ScanAnswer> answers;
    std::vector<std::pair<QString, Result>> finished;
};

TEST_F(ScanServiceTest, shouldAnswerAScanThatMeetsARestartedServerOnceTheLinkIsBack)
{
    service->scan(QStringLiteral("A1"));
    ASSERT_EQ(answers.size(), 1u);
    answers.clear();
    finished.clear();

    server->restart();
    // Two scans in a row, the second behind the first: both answered, in order, with the product.
    service->scan(QStringLiteral("A1"));
    service->scan(QStringLiteral("YOK"));
    waitForOutcomes(2);
    EXPECT_EQ(finished[0], (std::pair{QStringLiteral("A1"), Result::Found}));
    EXPECT_EQ(finished[1], (std::pair{QStringLiteral("YOK"), Result::NotFound}));
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().kind, Kind::NotFound);
    EXPECT_EQ(answers[answers.size() - 2].kind, Kind::Found);
    EXPECT_EQ(service->waitingScans(), 0u);
}

TEST_F(ScanServiceTest, shouldAnswerWithTheProblemWhenTheServerStaysAway)
{
    server->stop();
    service->scan(QStringLiteral("A1"));
    waitForOutcomes(1);
    EXPECT_EQ(finished[0].second, Result::Error);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().kind, Kind::Unavailable);
    EXPECT_FALSE(answers.back().problem.isEmpty());
    EXPECT_EQ(service->waitingScans(), 0u);

    // Once the server is back, so are the answers.
    server->restart();
    QSignalSpy restored(service.get(), &sorvelin::ScanService::restored);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (restored.count() > 0)
            return true;
        // The healer's pause grows between attempts; a scan asks for one at once.
        if (service->waitingScans() == 0)
            service->scan(QStringLiteral("A1"));
        return false;
    }, 60000));
    answers.clear();
    const std::size_t before = finished.size();
    service->scan(QStringLiteral("A1"));
    waitForOutcomes(before + 1);
    EXPECT_EQ(answers.back().kind, Kind::Found);
}

TEST_F(ScanServiceTest, shouldSayAScanWaitsForASilentLinkAndNeverDropIt)
{
    relay->setMode(Mode::Silent);
    service->scan(QStringLiteral("A1"));
    // The call is cut off, the link counts as lost, and the scan waits for the reconnect; meanwhile the
    // problem is said.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 30000));
    EXPECT_EQ(answers.front().kind, Kind::Unavailable);
    relay->setMode(Mode::Pass);
    waitForOutcomes(1);
    // Whichever attempt ended it, the scan had one final outcome.
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(service->waitingScans(), 0u);
}

} // namespace

// With yoklama set, an idle station notices a link that died under it (reset, or gone silent as a dropped
// Wi-Fi link) by itself: the band is shown without a scan, and the healer has it back for the next one.
TEST_F(ScanServiceTest, shouldNoticeALinkThatDiedWhileIdleWhenTheCheckIsOn)
{
    service.reset();
    store.reset();
    dm.reset();
    station.writeSettings(SettingsText::atServer(relay->port(), server->password(), shop->folder())
                              .db(QStringLiteral("yoklama"), QStringLiteral("1")));
    for (const Mode broken : {Mode::Reset, Mode::Silent}) {
        const int which = static_cast<int>(broken);
        TDM checked;
        checked.setClock(sorvelin::test::FastClock());
        sorvelin::TdmShop checkedShop(checked);
        sorvelin::DatabaseScanService idle(checkedShop, checkedShop, checkedShop, sorvelin::ReadScanSettings());
        EXPECT_EQ(idle.linkCheckSeconds(), 1);
        std::vector<sorvelin::ScanAnswer> said;
        QObject::connect(&idle, &sorvelin::ScanService::answered,
                         [&said](const sorvelin::ScanAnswer& a) { said.push_back(a); });
        QSignalSpy restored(&idle, &sorvelin::ScanService::restored);
        idle.beginConnecting();
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle.connectsDone(); }, 30000));
        ASSERT_TRUE(idle.finishConnecting().ready);
        idle.loadHeadings();

        relay->setMode(broken);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !said.empty(); }, 60000)) << "mode " << which;
        EXPECT_EQ(said.front().kind, Kind::Unavailable) << "mode " << which;
        EXPECT_TRUE(said.front().code.isEmpty());
        EXPECT_FALSE(said.front().problem.isEmpty());
        EXPECT_TRUE(checked.healing()) << "mode " << which;

        relay->setMode(Mode::Pass);
        ASSERT_TRUE(QTest::qWaitFor([&] { return restored.count() > 0; }, 60000)) << "mode " << which;
        said.clear();
        idle.scan(QStringLiteral("A1"));
        ASSERT_EQ(said.size(), 1u) << "answered at once, mode " << which;
        EXPECT_EQ(said.front().kind, Kind::Found);
    }
}

