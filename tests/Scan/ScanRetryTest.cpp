// SPDX-License-Identifier: MIT
// The scan service over the shop's store held in memory: the answers while the link is up, the settings
// it reads at start, the opening's outcomes, and what becomes of scans that meet a lost link, whether the
// attempt to link again succeeds or not. The healer and the real faults are ScanServiceTest's.
#include "Scan/DatabaseScanService.h"
#include "core/LastKnownPrices.h"
#include "support/FakeShop.h"
#include "support/ScaleLabels.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = sorvelin::ScanAnswer::Kind;
using Result = sorvelin::ScanResult;
using sorvelin::ProductRecord;
using sorvelin::test::FakeShop;
using sorvelin::test::SettingsText;
using sorvelin::test::TempStation;

ProductRecord record(const char* name, const char* unit, std::array<double, 6> prices)
{
    ProductRecord r;
    r.name = QString::fromUtf8(name);
    r.cardUnit = QString::fromUtf8(unit);
    r.currency = 1;
    r.prices = prices;
    return r;
}

class ScanRetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop.products = {
            {QStringLiteral("A1"), record("Elma", "KG", {3.5, 10, 0, 0, 0, 0})},
            {QStringLiteral("2800123"), record("Domates", "KG", {189.90, 0, 0, 0, 0, 0})},
            // A campaign price in list price 2, and a weighed product with a list price.
            {QStringLiteral("Z2"), record("Zeytin", "ADET", {250, 240, 200, 0, 0, 0})},
            {QStringLiteral("2800124"), record("Peynir", "KG", {110, 95, 0, 0, 0, 0})},
        };
        shop.shopHeadings.captions = {QStringLiteral("Satış"), QStringLiteral("Toptan")};
        shop.shopHeadings.shown = {std::nullopt, true, false, false, false, false};
        start(settings());
    }

    static SettingsText settings()
    {
        return SettingsText()
            .set(QStringLiteral("OndalikHane"), QStringLiteral("fiyathanesi"), 2)
            .set(QStringLiteral("Terazi"), QStringLiteral("agirlikonekleri"), QStringLiteral("28"));
    }

    // A service as the station makes it at start, over the settings file text, through its opening.
    void start(const QString& text)
    {
        service.reset();
        station.writeSettings(text);
        make();
        service->beginConnecting();
        ASSERT_TRUE(service->connectsDone());
        ASSERT_TRUE(service->finishConnecting().ready);
        service->loadHeadings();
        answers.clear();
        finished.clear();
    }

    // A service over the settings file as it stands, its answers and outcomes recorded.
    void make()
    {
        service = std::make_unique<sorvelin::DatabaseScanService>(shop, shop, shop, sorvelin::ReadScanSettings());
        QObject::connect(service.get(), &sorvelin::ScanService::answered,
                         [this](const sorvelin::ScanAnswer& a) { answers.push_back(a); });
        QObject::connect(service.get(), &sorvelin::ScanService::scanFinished,
                         [this](const QString& code, Result result, double) { finished.push_back({code, result}); });
    }

    TempStation station;
    FakeShop shop;
    std::unique_ptr<sorvelin::DatabaseScanService> service;
    std::vector<sorvelin::ScanAnswer> answers;
    std::vector<std::pair<QString, Result>> finished;
};

TEST_F(ScanRetryTest, shouldAnswerAtOnceWhileTheLinkIsUp)
{
    const struct {
        QString code;
        Kind kind;
        QString name;
        QString unit;
        QString firstCaption;
        QString firstText;
        Result result;
    } rows[] = {
        {QStringLiteral("A1"), Kind::Found, QStringLiteral("Elma"), QStringLiteral("KG"), QStringLiteral("Satış"),
         QStringLiteral("3,50 TL"), Result::Found},
        {QStringLiteral("YOK"), Kind::NotFound, {}, {}, {}, {}, Result::NotFound},
        // A weight label of prefix 28: product 00123, 756 g, at 189,90 a kilo.
        {QStringLiteral("2800123007560"), Kind::Found, QStringLiteral("Domates"), QStringLiteral("0,756 KG"),
         QStringLiteral("Tutar"), QStringLiteral("143,56 TL"), Result::Found},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code.toStdString());
        answers.clear();
        finished.clear();
        service->scan(r.code);
        ASSERT_EQ(answers.size(), 1u);
        const sorvelin::ScanAnswer& a = answers.front();
        EXPECT_EQ(a.kind, r.kind);
        EXPECT_EQ(a.code, r.code);
        EXPECT_EQ(a.product.name, r.name);
        EXPECT_EQ(a.product.unit, r.unit);
        EXPECT_EQ(a.product.rows[0].caption, r.firstCaption);
        EXPECT_EQ(a.product.rows[0].text, r.firstText);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished.front().second, r.result);
    }
    EXPECT_EQ(shop.finds(), 4) << "a label asks for its code as it stands, then for its product";
}

// The campaign setting as the service reads it at start: a hidden list price below the sales price is a
// discount; a scale label's other prices are per its card's unit.
TEST_F(ScanRetryTest, shouldShowTheCampaignPriceNamedInTheSettingsAndPerUnitPricesOfALabel)
{
    service->scan(QStringLiteral("Z2"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers.front().product.discount.has_value()) << "no campaign price without the key";
    EXPECT_FALSE(answers.front().product.rows[2].shown);

    start(settings().set(QStringLiteral("Sorvelin"), QStringLiteral("indirimfiyati"), 2));
    service->scan(QStringLiteral("Z2"));
    service->scan(QStringLiteral("2800124005008")); // 500 g of Peynir
    ASSERT_EQ(answers.size(), 2u);
    const sorvelin::ProductView& zeytin = answers[0].product;
    ASSERT_TRUE(zeytin.discount.has_value());
    EXPECT_EQ(zeytin.discount->row, 2u);
    EXPECT_EQ(zeytin.discount->percentText, QStringLiteral("%20 indirim"));
    EXPECT_EQ(zeytin.struckText(), QStringLiteral("250,00 TL"));
    EXPECT_EQ(zeytin.rows[2].text, QStringLiteral("200,00 TL"));
    EXPECT_EQ(zeytin.rows[2].caption, QStringLiteral("Fiyatı2"));

    const sorvelin::ProductView& peynir = answers[1].product;
    EXPECT_FALSE(peynir.discount.has_value());
    EXPECT_EQ(peynir.unit, QStringLiteral("0,500 KG"));
    EXPECT_EQ(peynir.rows[0].text, QStringLiteral("55,00 TL"));
    EXPECT_EQ(peynir.rows[1].text, QStringLiteral("95,00 TL/KG"));
}

TEST_F(ScanRetryTest, shouldSayWhyTheOpeningFailedAndWaitOnlyForAServerThatIsNotThere)
{
    shop.dataFolder = false;
    sorvelin::DatabaseScanService noFolder(shop, shop, shop, {});
    EXPECT_FALSE(noFolder.hasDataFolder());

    shop.dataFolder = true;
    shop.opens = false;
    sorvelin::DatabaseScanService away(shop, shop, shop, {});
    away.beginConnecting();
    const sorvelin::OpeningOutcome outcome = away.finishConnecting();
    EXPECT_FALSE(outcome.ready);
    EXPECT_EQ(outcome.message, QStringLiteral("Veritabanı bağlantısı yapılamadı."));
    EXPECT_TRUE(outcome.waitingForServer) << "a lost link is waited for";
    EXPECT_TRUE(shop.healing());
}

TEST_F(ScanRetryTest, shouldAnswerScansThatMeetALostLinkInOrderOnceTheLinkIsBack)
{
    shop.down();
    service->scan(QStringLiteral("A1"));
    service->scan(QStringLiteral("YOK"));
    EXPECT_TRUE(finished.empty()) << "both wait for the attempt";
    EXPECT_EQ(service->waitingScans(), 2u);
    EXPECT_EQ(shop.attemptsAsked(), 1);

    shop.back();
    shop.endAttempt();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0], (std::pair{QStringLiteral("A1"), Result::Found}));
    EXPECT_EQ(finished[1], (std::pair{QStringLiteral("YOK"), Result::NotFound}));
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers[answers.size() - 2].kind, Kind::Found);
    EXPECT_EQ(answers.back().kind, Kind::NotFound);
    EXPECT_EQ(service->waitingScans(), 0u);
}

TEST_F(ScanRetryTest, shouldAnswerWithTheProblemWhenTheAttemptFailsAndFindAgainOnceBack)
{
    shop.down();
    service->scan(QStringLiteral("A1"));
    shop.endAttempt(); // the server is still away
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].second, Result::Error);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().kind, Kind::Unavailable);
    EXPECT_EQ(answers.back().problem, QStringLiteral("Sunucuyla bağlantı koptu."));
    EXPECT_EQ(service->waitingScans(), 0u);

    // The next scan asks for another attempt at once rather than failing on the dead link.
    shop.back();
    answers.clear();
    service->scan(QStringLiteral("A1"));
    EXPECT_TRUE(shop.healing());
    QSignalSpy restored(service.get(), &sorvelin::ScanService::restored);
    shop.endAttempt();
    EXPECT_EQ(restored.count(), 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.back().kind, Kind::Found);
}

TEST_F(ScanRetryTest, shouldSayAScanWaitsAfterAMomentAndAnswerItAgainOnceItEnds)
{
    shop.down();
    service->scan(QStringLiteral("A1"));
    // Meanwhile the problem is said, once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers.front().kind, Kind::Unavailable);
    EXPECT_EQ(answers.front().code, QStringLiteral("A1"));
    EXPECT_TRUE(finished.empty()) << "the scan is not over";
    shop.back();
    shop.endAttempt();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers.back().kind, Kind::Found);
    EXPECT_EQ(finished.size(), 1u);
}

// With yoklama set, an idle station notices a link that died under it: the notice without a scan, and
// an attempt to link again started for the next one.
TEST_F(ScanRetryTest, shouldNoticeALinkThatDiedWhileIdleOnlyWhenTheCheckIsOn)
{
    EXPECT_EQ(service->linkCheckSeconds(), 0) << "off without the key";

    start(settings().db(QStringLiteral("yoklama"), QStringLiteral("1")));
    EXPECT_EQ(service->linkCheckSeconds(), 1);
    shop.down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers.front().kind, Kind::Unavailable);
    EXPECT_TRUE(answers.front().code.isEmpty());
    EXPECT_TRUE(shop.healing());

    shop.back();
    shop.endAttempt();
    answers.clear();
    service->scan(QStringLiteral("A1"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().kind, Kind::Found);
}

// ---- Last known prices ---------------------------------------------------------------------------

// [Sorvelin] cevrimdisi: the service keeps what the store answers, on a clock the test turns, and answers
// a scan the server cannot answer from it.
class ScanLastKnownTest : public ScanRetryTest {
protected:
    void SetUp() override
    {
        ScanRetryTest::SetUp();
        keep();
    }
    // The store a start makes over the state folder's file.
    void keep()
    {
        store.reset();
        store = std::make_unique<sorvelin::LastKnownPrices>(dir.filePath(sorvelin::kLastKnownFileName),
                                                            std::chrono::hours(24), [this] { return now; });
        service->keepLastKnown(store.get());
    }
    // Scans with the server there.
    sorvelin::ScanAnswer live(const QString& code)
    {
        answers.clear();
        finished.clear();
        service->scan(code);
        EXPECT_EQ(finished.size(), 1u);
        return answers.back();
    }
    // Scans with the server away: the link is lost, and the attempt to make it again fails.
    sorvelin::ScanAnswer away(const QString& code)
    {
        shop.down();
        answers.clear();
        finished.clear();
        service->scan(code);
        if (shop.healing())
            shop.endAttempt();
        shop.back();
        EXPECT_EQ(finished.size(), 1u);
        return answers.back();
    }
    // The server is there and the station linked to it again.
    void relink()
    {
        shop.back();
        if (!shop.connected()) {
            shop.usable();
            shop.endAttempt();
        }
    }

    QTemporaryDir dir;
    QDateTime now{QDate(2025, 3, 12), QTime(11, 32, 5), Qt::UTC};
    std::unique_ptr<sorvelin::LastKnownPrices> store;
};

TEST_F(ScanLastKnownTest, shouldAnswerFromTheLastKnownPriceOnlyWhenTheLinkFailed)
{
    const QDateTime read = now;
    EXPECT_EQ(live(QStringLiteral("A1")).kind, Kind::Found);
    EXPECT_EQ(live(QStringLiteral("YOK")).kind, Kind::NotFound);
    EXPECT_EQ(live(QStringLiteral("2800123007560")).kind, Kind::Found); // 756 g of Domates
    now = now.addSecs(3600);

    const struct {
        const char* what;
        QString code;
        Kind kind;
        QString unit;
        QString firstText;
    } rows[] = {
        {"answered before", QStringLiteral("A1"), Kind::LastKnown, QStringLiteral("KG"), QStringLiteral("3,50 TL")},
        {"answered not found before", QStringLiteral("YOK"), Kind::Unavailable, {}, {}},
        {"never answered", QStringLiteral("Z2"), Kind::Unavailable, {}, {}},
        // Another label of the same product: its weight, at the price read then (500 g × 189,90).
        {"a label of a product answered before", QStringLiteral("2800123005009"), Kind::LastKnown,
         QStringLiteral("0,500 KG"), QStringLiteral("94,95 TL")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        relink();
        const sorvelin::ScanAnswer a = away(r.code);
        EXPECT_EQ(a.kind, r.kind);
        EXPECT_EQ(a.code, r.code);
        EXPECT_EQ(a.problem, QStringLiteral("Sunucuyla bağlantı koptu."));
        EXPECT_EQ(a.product.unit, r.unit);
        EXPECT_EQ(a.product.rows[0].text, r.firstText);
        EXPECT_EQ(finished.front().second, r.kind == Kind::LastKnown ? Result::LastKnown : Result::Error);
        if (r.kind == Kind::LastKnown) {
            EXPECT_EQ(a.readAt, read);
            EXPECT_EQ(a.product.rows[0].caption, r.unit == QStringLiteral("KG") ? QStringLiteral("Satış")
                                                                                : QStringLiteral("Tutar"));
        }
    }

    // A server that answers with an error of its own is there: what it says must be mended, not hidden.
    relink();
    shop.findFail = sorvelin::Error(QStringLiteral("Table unknown"), 335544580);
    answers.clear();
    service->scan(QStringLiteral("A1"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.back().kind, Kind::Unavailable);
    shop.findFail.reset();

    // Without the setting, as always.
    service->keepLastKnown(nullptr);
    relink();
    EXPECT_EQ(away(QStringLiteral("A1")).kind, Kind::Unavailable);
    service->keepLastKnown(store.get());

    // Read longer ago than the hours: not shown.
    now = read.addSecs(24 * 3600);
    relink();
    EXPECT_EQ(away(QStringLiteral("A1")).kind, Kind::Unavailable);
}

TEST_F(ScanLastKnownTest, shouldShowTheServersLaterAnswerAndForgetWhatItNoLongerKnows)
{
    live(QStringLiteral("A1"));
    shop.products[QStringLiteral("A1")].prices[0] = 4.25;
    live(QStringLiteral("A1"));
    EXPECT_EQ(away(QStringLiteral("A1")).product.rows[0].text, QStringLiteral("4,25 TL"));

    relink();
    shop.products.remove(QStringLiteral("A1"));
    EXPECT_EQ(live(QStringLiteral("A1")).kind, Kind::NotFound);
    EXPECT_EQ(away(QStringLiteral("A1")).kind, Kind::Unavailable);
}

// A scan that waits for the link is told the last known price after a moment, and the live one once the
// link is back.
TEST_F(ScanLastKnownTest, shouldSayTheLastKnownPriceWhileAScanWaitsAndTheLiveOneOnceBack)
{
    live(QStringLiteral("A1"));
    shop.products[QStringLiteral("A1")].prices[0] = 4.25;
    shop.down();
    answers.clear();
    finished.clear();
    service->scan(QStringLiteral("A1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers.front().kind, Kind::LastKnown);
    EXPECT_EQ(answers.front().product.rows[0].text, QStringLiteral("3,50 TL"));
    EXPECT_TRUE(finished.empty());
    shop.back();
    shop.endAttempt();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers.back().kind, Kind::Found);
    EXPECT_EQ(answers.back().product.rows[0].text, QStringLiteral("4,25 TL"));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front().second, Result::Found);
}

// After a restart with the server away (a power cut, the shop's PC up before its server) the headings were
// never loaded: the file's stand in, and the file holds nothing of the connection.
TEST_F(ScanLastKnownTest, shouldShowTheLastKnownPriceUnderItsHeadingsAfterARestartWithoutTheServer)
{
    start(settings()
              .db(QStringLiteral("server"), QStringLiteral("kasa-sunucu.magaza.lan"))
              .db(QStringLiteral("datayolu"), QStringLiteral("/veri/sirket"))
              .db(QStringLiteral("username"), QStringLiteral("fiyatgor"))
              .db(QStringLiteral("password"), QStringLiteral("gizli-parola-7391")));
    keep();
    live(QStringLiteral("A1"));
    store.reset(); // the station ends, its store written

    shop.down();
    make();
    service->beginConnecting();
    ASSERT_FALSE(service->finishConnecting().ready);
    keep();
    answers.clear();
    service->scan(QStringLiteral("A1"));
    shop.endAttempt();
    ASSERT_FALSE(answers.empty());
    const sorvelin::ProductView& product = answers.back().product;
    EXPECT_EQ(answers.back().kind, Kind::LastKnown);
    EXPECT_EQ(product.rows[0].caption, QStringLiteral("Satış"));
    EXPECT_EQ(product.rows[1].caption, QStringLiteral("Toptan"));
    EXPECT_TRUE(product.rows[1].shown);
    EXPECT_EQ(product.rows[1].text, QStringLiteral("10,00 TL"));

    QFile file(dir.filePath(sorvelin::kLastKnownFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("Elma"));
    for (const char* setting : {"gizli-parola-7391", "kasa-sunucu", "/veri/sirket", "fiyatgor"})
        EXPECT_FALSE(bytes.contains(setting)) << setting;
}

} // namespace
