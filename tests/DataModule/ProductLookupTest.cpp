// SPDX-License-Identifier: MIT
// The lookup's one statement against the private server: which barcode row decides, what reads as not
// found, that a scan needs no prepare once the data module has connected, and scale labels: which
// product a label names, its weight and amount, and what a label costs in round trips.
#include "DataModule/DataModule.h"
#include "DataModule/LabelLookup.h"
#include "DataModule/ProductLookup.h"
#include "platform/Database.h"
#include "relay/Relay.h"
#include "support/TestSupport.h"
#include "uSabitTanim/Formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using sorvelin::LookupProduct;
using sorvelin::LookupScan;
using sorvelin::terazi::Arama;
using sorvelin::terazi::TeraziSettings;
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
        sorvelin::test::PointAtTestServer(connection, shop->path());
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
    // The campaign price is read whatever its flag says.
    EXPECT_EQ(card->cardPrice, (std::array<double, 6>{12.5, 10, 0, 0, -1, 0.01}));
    EXPECT_TRUE(card->pricedPer.isEmpty());

    const auto own = LookupProduct(connection, QStringLiteral("OWN"), TFiyatBasGos{});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->birim, QStringLiteral("KOLİ"));
    EXPECT_TRUE(own->ownPrice) << "the barcode's own price shows even with every flag off";
    EXPECT_EQ(own->shown, (std::array<bool, 6>{true, false, false, false, false, false}));
    EXPECT_EQ(own->price[0], 99.95);
    EXPECT_EQ(own->cardPrice, (std::array<double, 6>{})) << "an own price stands alone: no campaign beside it";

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
    station.writeSettings(sorvelin::test::SettingsText::atTestServer(shop->folder()));
    TDM dm;
    ASSERT_TRUE(dm.Connect_DB().Status);
    const quint64 prepared = dm.firmDatabase().prepareCount();
    EXPECT_EQ(dm.firmDatabase().preparedStatementCount(), 1);
    EXPECT_TRUE(LookupProduct(dm.firmDatabase(), QStringLiteral("A1"), allShown()));
    EXPECT_FALSE(LookupProduct(dm.firmDatabase(), QStringLiteral("YOK"), allShown()));
    EXPECT_EQ(dm.firmDatabase().prepareCount(), prepared);

    // A reconnect prepares it again with the new attachment.
    ASSERT_TRUE(dm.Connect_DB().Status);
    EXPECT_EQ(dm.firmDatabase().preparedStatementCount(), 1);
    EXPECT_EQ(dm.firmDatabase().prepareCount(), prepared + 1);
}

// ---- Scale labels -------------------------------------------------------------------------------

// Twelve digits and their EAN-13 check digit.
QString Ean13(const char* twelve)
{
    const QString code = QLatin1String(twelve);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (code.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return code + QString::number((10 - sum % 10) % 10);
}

TeraziSettings Scales(Arama arama = Arama::Onekli)
{
    TeraziSettings s;
    s.agirlikOnekleri = QStringList{QStringLiteral("28")};
    s.tutarOnekleri = QStringList{QStringLiteral("29")};
    s.arama = arama;
    return s;
}

class LabelLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shop = std::make_unique<TempDatabase>();
        shop->execute({
            // ID, STOKKODU, URUNADI, BIRIM, DOVIZ, SATISFIYATI, FIYATI1..5
            QStringLiteral("INSERT INTO STOKKART VALUES (10, 'S10', 'Domates', 'KG', 1, 189.90, 170, NULL, NULL, "
                           "NULL, NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (11, 'S11', 'Peynir', 'KG', 1, 10, NULL, NULL, NULL, NULL, "
                           "NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (12, 'S12', 'Tuz', 'KG', 1, 0.01, NULL, NULL, NULL, NULL, "
                           "NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (13, 'S13', 'Havyar', 'KG', 1, 9999.99, NULL, NULL, NULL, "
                           "NULL, NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (14, 'S14', 'Fıstık', 'KG', 2, 189.90, NULL, NULL, NULL, "
                           "NULL, NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (15, 'S15', 'Trüf', 'KG', 3, 10, NULL, NULL, NULL, NULL, "
                           "NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (16, 'S16', 'Fiyatsız', 'KG', 1, 0, 20, NULL, NULL, NULL, "
                           "NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (17, 'S17', 'Kayıtlı', 'ADET', 1, 50, NULL, NULL, NULL, "
                           "NULL, NULL)"),
            QStringLiteral("INSERT INTO STOKKART VALUES (18, 'S18', 'Kıyma', 'KG', 1, 200, 190, NULL, NULL, NULL, "
                           "NULL)"),
            // ID, BARKOD, STOKID, BARKODTIPI, BIRIM, LISFIYSEC, FIYATI
            QStringLiteral("INSERT INTO W_BARKOD VALUES (10, '2800123', 10, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (11, '00123', 11, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (12, '2800124', 11, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (13, '2800125', 12, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (14, '2800126', 13, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (15, '2800127', 14, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (16, '2800128', 15, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (17, '2800129', 16, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (18, '2800130', 18, 'Y', 'KİLO', 0, 250)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (19, '2800131', 18, 'Y', 'KİLO', 6, 250)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (20, '2900123', 10, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (21, '2900129', 16, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (22, '%1', 17, NULL, NULL, NULL, NULL)")
                .arg(Ean13("280012300999")),
            QStringLiteral("INSERT INTO W_BARKOD VALUES (23, '2800132', 999, NULL, NULL, NULL, NULL)"),
        });
    }
    static void TearDownTestSuite() { shop.reset(); }

    void SetUp() override
    {
        sorvelin::test::PointAtTestServer(connection, shop->path());
    }

    static inline std::unique_ptr<TempDatabase> shop;
    sorvelin::db::Connection connection;
};

struct LabelCase {
    const char* what;
    QString code;
    TeraziSettings scales;
    int decimals;
    const char* name; // nullptr: not found
    const char* unit;
    const char* caption;   // over row 0
    const char* firstRow;  // row 0 by the station's mask, nullptr when hidden
    int doviz;
    bool otherRow; // row 1 shows the card's second price
};

TEST_F(LabelLookupTest, shouldShowTheLabelsProductWeightAndAmount)
{
    const LabelCase cases[] = {
        {"weight label", Ean13("280012300756"), Scales(), 2, "Domates", "0,756 KG", "Tutar", "143,56", 1, true},
        {"a half rounded away from zero", Ean13("280012401005"), Scales(), 2, "Peynir", "1,005 KG", "Tutar",
         "10,05", 1, false},
        {"amount under half a kuruş", Ean13("280012500001"), Scales(), 2, "Tuz", "0,001 KG", "Tutar", "0,00", 1,
         false},
        {"the largest weight", Ean13("280012699999"), Scales(), 2, "Havyar", "99,999 KG", "Tutar", "999.989,00",
         1, false},
        {"dollar card", Ean13("280012700756"), Scales(), 2, "Fıstık", "0,756 KG", "Tutar", "143,56", 2, false},
        {"euro card", Ean13("280012801005"), Scales(), 2, "Trüf", "1,005 KG", "Tutar", "10,05", 3, false},
        {"one decimal", Ean13("280012401005"), Scales(), 1, "Peynir", "1,005 KG", "Tutar", "10,1", 1, false},
        {"no decimals", Ean13("280012300756"), Scales(), 0, "Domates", "0,756 KG", "Tutar", "144", 1, true},
        {"no sales price: no amount", Ean13("280012900500"), Scales(), 2, "Fiyatsız", "0,500 KG", "Tutar",
         nullptr, 1, true},
        {"the barcode's own price and unit", Ean13("280013000500"), Scales(), 2, "Kıyma", "0,500 KİLO", "Tutar",
         "125,00", 1, false},
        {"own price not chosen (LISFIYSEC 6)", Ean13("280013100500"), Scales(), 2, "Kıyma", "0,500 KİLO",
         "Tutar", "100,00", 1, true},
        {"price label", Ean13("290012314356"), Scales(), 2, "Domates", "0,756 KG", "Tutar", "143,56", 1, true},
        {"price label without a sales price", Ean13("290012914356"), Scales(), 2, "Fiyatsız", "KG", "Tutar",
         "143,56", 1, true},
        {"product number alone", Ean13("280012300756"), Scales(Arama::Kod), 2, "Peynir", "0,756 KG", "Tutar",
         "7,56", 1, false},
        {"registered full code wins", Ean13("280012300999"), Scales(), 2, "Kayıtlı", "ADET", "", "50,00", 1,
         false},
        {"wrong check digit", QStringLiteral("2800123007561"), Scales(), 2, nullptr, "", "", nullptr, 0, false},
        {"unknown prefix", Ean13("270012300756"), Scales(), 2, nullptr, "", "", nullptr, 0, false},
        {"product number not registered", Ean13("280099900756"), Scales(), 2, nullptr, "", "", nullptr, 0, false},
        {"product row without its card", Ean13("280013200756"), Scales(), 2, nullptr, "", "", nullptr, 0, false},
        {"prefix registered, product number alone is not", Ean13("290012914356"), Scales(Arama::Kod), 2, nullptr,
         "", "", nullptr, 0, false},
        {"labels off", Ean13("280012300756"), TeraziSettings{}, 2, nullptr, "", "", nullptr, 0, false},
        {"twelve digits", QStringLiteral("280012300756"), Scales(), 2, nullptr, "", "", nullptr, 0, false},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto card = LookupScan(connection, c.code, allShown(), c.scales, c.decimals);
        ASSERT_EQ(card.has_value(), c.name != nullptr);
        if (!card)
            continue;
        EXPECT_EQ(card->urunAdi, QString::fromUtf8(c.name));
        EXPECT_EQ(card->birim, QString::fromUtf8(c.unit));
        EXPECT_EQ(card->firstCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(card->doviz, c.doviz);
        ASSERT_EQ(card->shown[0], c.firstRow != nullptr);
        if (c.firstRow) {
            const QString mask = c.decimals > 0 ? QStringLiteral("###,###0.") + QString(c.decimals, u'0')
                                                : QStringLiteral("###,###");
            EXPECT_EQ(sorvelin::FormatNumberMask(mask, card->price[0]), QString::fromUtf8(c.firstRow));
        }
        EXPECT_EQ(card->shown[1], c.otherRow);
    }
}

TEST_F(LabelLookupTest, shouldHideRowsByTheirFlagsButKeepTheAmount)
{
    TFiyatBasGos headings;
    headings.Goster[1] = true;
    const auto card = LookupScan(connection, Ean13("280012300756"), headings, Scales(), 2);
    ASSERT_TRUE(card);
    // The amount is what the label is for; the sales price's own flag is about the price per unit.
    EXPECT_EQ(card->shown, (std::array<bool, 6>{true, true, false, false, false, false}));
    EXPECT_EQ(card->price[1], 170.0);
    // The card's own prices whatever the flags, and the unit they are per before the weight took its place.
    EXPECT_EQ(card->cardPrice, (std::array<double, 6>{189.90, 170, 0, 0, 0, 0}));
    EXPECT_EQ(card->pricedPer, QStringLiteral("KG"));
    EXPECT_EQ(card->birim, QStringLiteral("0,756 KG"));
}

TEST_F(LabelLookupTest, shouldAskTheServerOnceForAScanAndTwiceForAnUnregisteredLabel)
{
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
    connection.setPort(relay.port());
    connection.prepareOnOpen({sorvelin::LookupSql()});
    connection.open();
    LookupProduct(connection, QStringLiteral("2800123"), allShown()); // the first scan may start more
    const quint64 prepared = connection.prepareCount();
    const struct {
        QString code;
        std::uint64_t exchanges;
    } cases[] = {
        {QStringLiteral("2800123"), 1},           // an ordinary barcode
        {QStringLiteral("YOK"), 1},               // not found and no label
        {Ean13("280012300999"), 1},               // a label registered as a full code
        {QStringLiteral("2800123007561"), 1},     // a wrong check digit is not asked about again
        {Ean13("280012300756"), 2},               // the code as it stands, then its product
    };
    for (const auto& c : cases) {
        relay.resetCounters();
        LookupScan(connection, c.code, allShown(), Scales(), 2);
        EXPECT_EQ(relay.exchanges(), c.exchanges) << c.code.toStdString();
    }
    EXPECT_EQ(connection.prepareCount(), prepared) << "the label reuses the prepared statement";
}

} // namespace
