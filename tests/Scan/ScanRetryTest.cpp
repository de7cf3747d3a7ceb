// SPDX-License-Identifier: MIT
// The scan service over the shop's store held in memory: the answers while the link is up, the settings
// it reads at start, the opening's outcomes, and what becomes of scans that meet a lost link, whether the
// attempt to link again succeeds or not. The healer and the real faults are ScanServiceTest's.
#include "Scan/DatabaseScanService.h"
#include "support/FakeShop.h"
#include "support/ScaleLabels.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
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
        service = std::make_unique<sorvelin::DatabaseScanService>(shop, shop, shop, sorvelin::ReadScanSettings());
        QObject::connect(service.get(), &sorvelin::ScanService::answered,
                         [this](const sorvelin::ScanAnswer& a) { answers.push_back(a); });
        QObject::connect(service.get(), &sorvelin::ScanService::scanFinished,
                         [this](const QString& code, Result result, double) { finished.push_back({code, result}); });
        service->beginConnecting();
        ASSERT_TRUE(service->connectsDone());
        ASSERT_TRUE(service->finishConnecting().ready);
        service->loadHeadings();
        answers.clear();
        finished.clear();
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

} // namespace
