// SPDX-License-Identifier: MIT
// The lookup's one statement against the private server: which barcode row decides, what each column
// reads as, what reads as not found, that a scan needs no prepare once the data module has connected,
// and what a scale label costs in round trips.
#include "DataModule/DataModule.h"
#include "DataModule/ProductLookup.h"
#include "platform/Database.h"
#include "relay/Relay.h"
#include "support/TestSupport.h"

#include "support/ScaleLabels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using sorvelin::LookupProduct;
using sorvelin::FindScan;
using sorvelin::ProductRecord;
using sorvelin::terazi::Arama;
using sorvelin::terazi::TeraziSettings;
using sorvelin::PricePresent;
using sorvelin::test::TempDatabase;
using sorvelin::test::TempStation;
using sorvelin::test::testServer;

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
        const auto card = LookupProduct(connection, QString::fromUtf8(c.code));
        ASSERT_EQ(card.has_value(), c.name != nullptr) << c.code;
        if (card) {
            EXPECT_EQ(card->name, QString::fromUtf8(c.name)) << c.code;
        }
    }
}

TEST_F(ProductLookupTest, shouldReadEveryColumnAsStoredWithNullsAsZero)
{
    const struct {
        const char* code;
        ProductRecord record;
    } cases[] = {
        {"A1", {QStringLiteral("Elma"), QStringLiteral("KG"), QString(), QString(), 0, 0, 2, {12.5, 10, 0, 0, -1, 0.01},
                1}},
        {"OWN", {QStringLiteral("Elma"), QStringLiteral("KG"), QStringLiteral("Y"), QStringLiteral("KOLİ"), 0, 99.95, 2,
                 {12.5, 10, 0, 0, -1, 0.01}, 1}},
        {"OWN6", {QStringLiteral("Elma"), QStringLiteral("KG"), QStringLiteral("Y"), QStringLiteral("KOLİ"), 6, 99.95, 2,
                  {12.5, 10, 0, 0, -1, 0.01}, 1}},
        // The card the empty STOKID found: ID 0 names its picture as any other ID does.
        {"NOID", {QStringLiteral("Sıfır"), QStringLiteral("ADET"), QString(), QString(), 0, 0, 1, {3, 0, 0, 0, 0, 0}, 0}},
    };
    for (const auto& c : cases) {
        const auto record = LookupProduct(connection, QString::fromUtf8(c.code));
        ASSERT_TRUE(record) << c.code;
        EXPECT_EQ(*record, c.record) << c.code;
    }
}

TEST_F(ProductLookupTest, shouldFindNothingForCodesLongerThanTheColumn)
{
    // 31 characters fit the parameter's bytes but not the column; 200 do not even fit the bytes, and
    // the server then reports the truncation under a general SQL error.
    for (const int length : {31, 121, 200}) {
        EXPECT_FALSE(LookupProduct(connection, QString(length, u'8'))) << length;
        EXPECT_TRUE(connection.connected());
    }
    EXPECT_TRUE(LookupProduct(connection, QStringLiteral("A1")));
}

TEST_F(ProductLookupTest, shouldNeedNoPrepareForTheFirstScanAfterTheDataModuleConnects)
{
    TempStation station;
    station.writeSettings(sorvelin::test::SettingsText::atTestServer(shop->folder()));
    TDM dm;
    ASSERT_TRUE(dm.Connect_DB().Status);
    const quint64 prepared = dm.firmDatabase().prepareCount();
    EXPECT_EQ(dm.firmDatabase().preparedStatementCount(), 1);
    EXPECT_TRUE(LookupProduct(dm.firmDatabase(), QStringLiteral("A1")));
    EXPECT_FALSE(LookupProduct(dm.firmDatabase(), QStringLiteral("YOK")));
    EXPECT_EQ(dm.firmDatabase().prepareCount(), prepared);

    // A reconnect prepares it again with the new attachment.
    ASSERT_TRUE(dm.Connect_DB().Status);
    EXPECT_EQ(dm.firmDatabase().preparedStatementCount(), 1);
    EXPECT_EQ(dm.firmDatabase().prepareCount(), prepared + 1);
}

// ---- Scale labels -------------------------------------------------------------------------------

using sorvelin::test::Ean13;
using sorvelin::test::Scales;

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

TEST_F(LabelLookupTest, shouldFindTheProductALabelNames)
{
    const struct {
        QString code;
        TeraziSettings scales;
        const char* name; // nullptr: not found
        bool label;       // found through the label, not as the code stands
    } cases[] = {
        {Ean13("280012300756"), Scales(), "Domates", true},
        {Ean13("290012314356"), Scales(), "Domates", true},
        {Ean13("280012300756"), Scales(Arama::Kod), "Peynir", true},
        {Ean13("280012300999"), Scales(), "Kayıtlı", false}, // registered as a full code
        {Ean13("280099900756"), Scales(), nullptr, false},    // product number not registered
        {Ean13("280013200756"), Scales(), nullptr, false},    // product row without its card
        {Ean13("280012300756"), TeraziSettings{}, nullptr, false},
    };
    for (const auto& c : cases) {
        const auto found =
            FindScan(c.code, c.scales, [this](const QString& code) { return LookupProduct(connection, code); });
        ASSERT_EQ(found.has_value(), c.name != nullptr) << c.code.toStdString();
        if (found) {
            EXPECT_EQ(found->record.name, QString::fromUtf8(c.name));
            EXPECT_EQ(found->label.has_value(), c.label);
        }
    }
}

TEST_F(LabelLookupTest, shouldAskTheServerOnceForAScanAndTwiceForAnUnregisteredLabel)
{
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
    connection.setPort(relay.port());
    connection.prepareOnOpen({sorvelin::LookupSql()});
    connection.open();
    LookupProduct(connection, QStringLiteral("2800123")); // the first scan may start more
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
        FindScan(c.code, Scales(), [this](const QString& code) { return LookupProduct(connection, code); });
        EXPECT_EQ(relay.exchanges(), c.exchanges) << c.code.toStdString();
    }
    EXPECT_EQ(connection.prepareCount(), prepared) << "the label reuses the prepared statement";
}

} // namespace
