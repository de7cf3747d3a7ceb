// SPDX-License-Identifier: MIT
// The lookup's one statement against the private server: which barcode row decides, what reads as not
// found, and that a scan needs no prepare once the data module has connected.
#include "DataModule/DataModule.h"
#include "DataModule/ProductLookup.h"
#include "platform/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using sorvelin::LookupProduct;
using sorvelin::PricePresent;
using sorvelin::test::TempDatabase;
using sorvelin::test::TempStation;
using sorvelin::test::testServer;

TEST(PriceThreshold, shouldCountPricesFromOneCentOn)
{
    const struct {
        double price;
        bool present;
    } cases[] = {
        {0.01, true},
        {std::nextafter(0.01, 0.0), false},
        {std::nextafter(0.01, 1.0), true},
        {0.0099, false},
        {0.0, false},
        {-0.01, false},
        {-5.0, false},
        {1234.5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PricePresent(c.price), c.present) << c.price;
}

TFiyatBasGos allShown()
{
    TFiyatBasGos headings;
    headings.Goster.fill(true);
    return headings;
}

class ProductLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shop = std::make_unique<TempDatabase>();
        shop->execute({
            // ID, STOKKODU, URUNADI, BIRIM, DOVIZ, SATISFIYATI, FIYATI1..5
            QStringLiteral("INSERT INTO STOKKART VALUES (0, 'S0', 'Sıfır', 'ADET', 1, 3, NULL, NULL, NULL, NULL, "
                           "NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (1, 'S1', 'Elma', 'KG', 2, 12.5, 10, 0, NULL, -1, 0.01)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (2, 'S2', 'Armut', 'ADET', 1, 5, NULL, NULL, NULL, NULL, "
                           "NULL)"),
            // ID, BARKOD, STOKID, BARKODTIPI, BIRIM, LISFIYSEC, FIYATI
            QStringLiteral("INSERT INTO W_BARKOD VALUES (1, 'A1', 1, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (2, 'DUP', 1, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (3, 'DUP', 2, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (4, 'DUPX', 999, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (5, 'DUPX', 2, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (6, 'NOID', NULL, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (7, 'OWN', 1, 'Y', 'KOLİ', 0, 99.95)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (8, 'OWN6', 1, 'Y', 'KOLİ', 6, 99.95)"),
        });
    }
    static void TearDownTestSuite() { shop.reset(); }

    void SetUp() override
    {
        const auto& server = testServer();
        connection.setServer(server.host);
        connection.setPort(server.port);
        connection.setUsername(server.user);
        connection.setPassword(server.password);
        connection.setDatabase(shop->path());
    }

    static inline std::unique_ptr<TempDatabase> shop;
    sorvelin::db::Connection connection;
};

TEST_F(ProductLookupTest, shouldTakeTheCardOfTheFirstBarcodeRow)
{
    const struct {
        const char* code;
        const char* name; // nullptr: not found
    } cases[] = {
        {"A1", "Elma"},
        {"DUP", "Elma"},  // two rows: the first decides
        {"DUPX", nullptr}, // the first row's card is missing; the second row's card does not count
        {"NOID", "Sıfır"}, // an empty STOKID looks for card 0
        {"YOK", nullptr},
        {"a1", nullptr}, // the code is compared as it stands
    };
    for (const auto& c : cases) {
        const auto card = LookupProduct(connection, QString::fromUtf8(c.code), allShown());
        ASSERT_EQ(card.has_value(), c.name != nullptr) << c.code;
        if (card) {
            EXPECT_EQ(card->urunAdi, QString::fromUtf8(c.name)) << c.code;
        }
    }
}

TEST_F(ProductLookupTest, shouldDecideUnitCurrencyAndRowsByTheRules)
{
    TFiyatBasGos headings = allShown();
    headings.Goster[1] = false;
    const auto card = LookupProduct(connection, QStringLiteral("A1"), headings);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->birim, QStringLiteral("KG"));
    EXPECT_EQ(card->doviz, 2);
    EXPECT_FALSE(card->ownPrice);
    // price 1 is off by its flag; 0, null and negative prices are absent; 0.01 counts
    EXPECT_EQ(card->shown, (std::array<bool, 6>{true, false, false, false, false, true}));
    EXPECT_EQ(card->price[0], 12.5);
    EXPECT_EQ(card->price[5], 0.01);

    const auto own = LookupProduct(connection, QStringLiteral("OWN"), TFiyatBasGos{});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->birim, QStringLiteral("KOLİ"));
    EXPECT_TRUE(own->ownPrice) << "the barcode's own price shows even with every flag off";
    EXPECT_EQ(own->shown, (std::array<bool, 6>{true, false, false, false, false, false}));
    EXPECT_EQ(own->price[0], 99.95);

    const auto listed = LookupProduct(connection, QStringLiteral("OWN6"), allShown());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->birim, QStringLiteral("KOLİ")) << "LISFIYSEC 6 keeps the own unit";
    EXPECT_FALSE(listed->ownPrice);
    EXPECT_EQ(listed->price[0], 12.5);
}

TEST_F(ProductLookupTest, shouldFindNothingForCodesLongerThanTheColumn)
{
    // 31 characters fit the parameter's bytes but not the column; 200 do not even fit the bytes, and
    // the server then reports the truncation under a general SQL error.
    for (const int length : {31, 121, 200}) {
        EXPECT_FALSE(LookupProduct(connection, QString(length, u'8'), allShown())) << length;
        EXPECT_TRUE(connection.connected());
    }
    EXPECT_TRUE(LookupProduct(connection, QStringLiteral("A1"), allShown()));
}

TEST_F(ProductLookupTest, shouldNeedNoPrepareForTheFirstScanAfterTheDataModuleConnects)
{
    TempStation station;
    const auto& server = testServer();
    station.writeSettings(QStringLiteral("[DatabaseName]\nserver=%1\nport=%2\ndatayolu=%3\nveritabaniadi=FIRMA1\n"
                                         "username=%4\npassword=%5\n")
                              .arg(server.host)
                              .arg(server.port)
                              .arg(shop->folder(), server.user, server.password));
    TDM dm;
    ASSERT_TRUE(dm.Connect_DB().Status);
    const quint64 prepared = dm.Connection1.prepareCount();
    EXPECT_EQ(dm.Connection1.preparedStatementCount(), 1);
    EXPECT_TRUE(LookupProduct(dm.Connection1, QStringLiteral("A1"), allShown()));
    EXPECT_FALSE(LookupProduct(dm.Connection1, QStringLiteral("YOK"), allShown()));
    EXPECT_EQ(dm.Connection1.prepareCount(), prepared);

    // A reconnect prepares it again with the new attachment.
    ASSERT_TRUE(dm.Connect_DB().Status);
    EXPECT_EQ(dm.Connection1.preparedStatementCount(), 1);
    EXPECT_EQ(dm.Connection1.prepareCount(), prepared + 1);
}

} // namespace
