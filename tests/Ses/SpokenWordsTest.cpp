// SPDX-License-Identifier: MIT
// The words the station says, as a table: prices in every currency (none, one and many kuruş, thousands,
// the screen's rounding), weights under and over a kilogram, and whole products as the scan service
// makes them (discount, scale labels, hidden rows).
#include "Ses/SpokenWords.h"

#include "core/ProductView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

using sorvelin::ses::PriceWords;
using sorvelin::ses::ProductWords;
using sorvelin::ses::WeightWords;

namespace {

struct PriceCase {
    double price;
    int currency;
    int decimals;
    const char16_t* said;
};

void PrintTo(const PriceCase& c, std::ostream* os)
{
    *os << c.price << " doviz " << c.currency << " decimals " << c.decimals;
}

class PriceWordsTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(PriceWordsTest, shouldSayThePriceAsTheScreenRoundsIt)
{
    const PriceCase& c = GetParam();
    EXPECT_EQ(PriceWords(c.price, c.currency, c.decimals), QString::fromUtf16(c.said));
}

INSTANTIATE_TEST_SUITE_P(
    Prices, PriceWordsTest,
    ::testing::Values(
        PriceCase{274.90, 1, 2, u"274 lira 90 kuruş"}, PriceCase{274.00, 1, 2, u"274 lira"}, // no "0 kuruş"
        PriceCase{274.01, 1, 2, u"274 lira 1 kuruş"},                                        // one kuruş
        PriceCase{0.01, 1, 2, u"1 kuruş"},                                                   // no "0 lira"
        PriceCase{0.90, 1, 2, u"90 kuruş"}, PriceCase{0, 1, 2, u"0 lira"},
        PriceCase{1234, 1, 2, u"1.234 lira"}, PriceCase{1234567.5, 1, 2, u"1.234.567 lira 50 kuruş"},
        PriceCase{1000, 1, 2, u"1.000 lira"}, PriceCase{12.50, 3, 2, u"12 avro 50 sent"},
        PriceCase{3.05, 2, 2, u"3 dolar 5 sent"},
        PriceCase{7, 0, 2, u"7 lira"},                 // a card without a currency shows TL
        PriceCase{7, 9, 2, u"7 lira"},                 // so does any other code
        PriceCase{274.9, 1, 0, u"275 lira"},           // a mask without decimals
        PriceCase{274.94, 1, 1, u"274 lira 90 kuruş"}, // one decimal: tens of kuruş
        PriceCase{1.005, 1, 2, u"1 lira 1 kuruş"},     // the decimal 1.005, not its binary neighbour
        PriceCase{1.2345, 1, 4, u"1 lira 23 kuruş"},   // more decimals than kuruş have
        PriceCase{999.999, 1, 2, u"1.000 lira"}, PriceCase{-5.5, 1, 2, u"eksi 5 lira 50 kuruş"},
        PriceCase{-0.001, 1, 2, u"0 lira"}, PriceCase{std::numeric_limits<double>::quiet_NaN(), 1, 2, u""},
        PriceCase{std::numeric_limits<double>::infinity(), 1, 2, u""}));

TEST(WeightWordsTest, shouldSayGramsUnderAKilogramAndKilosAndGramsOverIt)
{
    const struct {
        qint64 grams;
        const char16_t* said;
    } cases[] = {
        {756, u"756 gram"},       {1, u"1 gram"},    {0, u"0 gram"},
        {999, u"999 gram"},       {1000, u"1 kilo"}, {1250, u"1 kilo 250 gram"},
        {1005, u"1 kilo 5 gram"}, {2000, u"2 kilo"}, {12345678, u"12.345 kilo 678 gram"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeightWords(c.grams), QString::fromUtf16(c.said)) << c.grams;
}

// A product as the scan service makes it from a card: the card's prices, the headings' flags, the mask.
struct CardCase {
    const char* name;
    const char16_t* productName;
    int doviz;
    std::array<double, 6> prices; // the card's; a row shows when its price is above 0
    std::size_t campaignRow;      // indirimfiyati
    std::optional<qint64> grams;  // a weight label read
    bool amountRow;               // a scale label's amount stands in row 0
    const char16_t* said;
};

void PrintTo(const CardCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProductWordsTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(ProductWordsTest, shouldSayTheNameAndTheMainPrice)
{
    const CardCase& c = GetParam();
    sorvelin::ProductCard card;
    card.urunAdi = QString::fromUtf16(c.productName);
    card.birim = QStringLiteral("KG");
    card.doviz = c.doviz;
    card.cardPrice = c.prices;
    for (std::size_t i = 0; i < c.prices.size(); ++i) {
        card.shown[i] = c.prices[i] > 0;
        card.price[i] = c.prices[i];
    }
    if (c.amountRow) {
        card.firstCaption = QStringLiteral("Tutar");
        card.pricedPer = QStringLiteral("KG");
    }
    card.grams = c.grams;
    TFiyatBasGos headings;
    headings.Baslik = {QStringLiteral("Satış Fiyatı"), QStringLiteral("Fiyatı1"),  QStringLiteral("Fiyatı2"),
                       QStringLiteral("Fiyatı3"),      QStringLiteral("Kampanya"), QStringLiteral("Fiyatı5")};
    const sorvelin::ProductView view = sorvelin::MakeProductView(QStringLiteral("869"), card, headings,
                                                                 sorvelin::PriceMask(2), c.campaignRow);
    EXPECT_EQ(ProductWords(view, 2), QString::fromUtf16(c.said));
}

INSTANTIATE_TEST_SUITE_P(
    Products, ProductWordsTest,
    ::testing::Values(
        CardCase{
            "plain", u"Çay 1 kg", 1, {274.90, 260, 0, 0, 0, 0}, 0, {}, false, u"Çay 1 kg. 274 lira 90 kuruş"},
        CardCase{"discount",
                 u"Zeytinyağı 1 L",
                 1,
                 {250, 0, 0, 0, 199.90, 0},
                 4,
                 {},
                 false,
                 u"Zeytinyağı 1 L. indirimli fiyat 199 lira 90 kuruş"},
        CardCase{"noDiscountAbove",
                 u"Zeytinyağı 1 L",
                 1,
                 {250, 0, 0, 0, 260, 0},
                 4,
                 {},
                 false,
                 u"Zeytinyağı 1 L. 250 lira"},
        CardCase{"euro", u"Parmesan", 3, {12.50, 0, 0, 0, 0, 0}, 0, {}, false, u"Parmesan. 12 avro 50 sent"},
        CardCase{"dollar", u"Kahve", 2, {3.05, 0, 0, 0, 0, 0}, 0, {}, false, u"Kahve. 3 dolar 5 sent"},
        CardCase{"salesPriceHidden", u"Un", 1, {0, 0, 45.5, 0, 0, 0}, 0, {}, false, u"Un. 45 lira 50 kuruş"},
        CardCase{"noPriceShown", u"Un", 1, {0, 0, 0, 0, 0, 0}, 0, {}, false, u"Un"},
        CardCase{"weighed",
                 u"Domates",
                 1,
                 {143.56, 189.90, 0, 0, 0, 0},
                 0,
                 756,
                 true,
                 u"Domates. 756 gram, 143 lira 56 kuruş"},
        CardCase{"weighedOverAKilo",
                 u"Kaşar peyniri",
                 1,
                 {281.25, 225, 0, 0, 0, 0},
                 0,
                 1250,
                 true,
                 u"Kaşar peyniri. 1 kilo 250 gram, 281 lira 25 kuruş"},
        CardCase{
            "weighedWithoutUnitPrice", u"Domates", 1, {0, 0, 0, 0, 0, 0}, 0, 756, true, u"Domates. 756 gram"},
        CardCase{"priceLabelWithoutWeight", u"Ekmek", 1, {45, 0, 0, 0, 0, 0}, 0, {}, true, u"Ekmek. 45 lira"},
        CardCase{"nameWithBreaksAndBlanks",
                 u"  Süt\r\n 1   LT ",
                 1,
                 {20, 0, 0, 0, 0, 0},
                 0,
                 {},
                 false,
                 u"Süt 1 LT. 20 lira"},
        CardCase{
            "nameEndingASentence", u"Süt 1 LT.", 1, {20, 0, 0, 0, 0, 0}, 0, {}, false, u"Süt 1 LT. 20 lira"},
        CardCase{"noName", u"", 1, {20, 0, 0, 0, 0, 0}, 0, {}, false, u"20 lira"}),
    [](const auto& test) { return std::string(test.param.name); });

// [Sorvelin] birimfiyat=E: the unit price is said after the main price, per what it is, as prices are.
TEST(ProductWordsTest, shouldSayTheUnitPriceAfterTheMainPrice)
{
    const auto record = [](const char16_t* name, int doviz, std::array<double, 6> prices) {
        sorvelin::ProductRecord r;
        r.name = QString::fromUtf16(name);
        r.cardUnit = QStringLiteral("ADET");
        r.currency = doviz;
        r.prices = prices;
        return r;
    };
    const struct {
        sorvelin::ProductRecord record;
        std::size_t campaignRow;
        const char16_t* said;
    } rows[] = {
        {record(u"Kaşar Peyniri 700 G", 1, {219.90, 0, 0, 0, 0, 0}), 0,
         u"Kaşar Peyniri 700 G. 219 lira 90 kuruş, kilosu 314 lira 14 kuruş"},
        {record(u"Kaşar Peyniri 700 G", 1, {274.90, 0, 0, 0, 219.90, 0}), 4,
         u"Kaşar Peyniri 700 G. indirimli fiyat 219 lira 90 kuruş, kilosu 314 lira 14 kuruş"},
        {record(u"MADEN SUYU 6X200 ML", 1, {48, 0, 0, 0, 0, 0}), 0,
         u"MADEN SUYU 6X200 ML. 48 lira, litresi 40 lira"},
        {record(u"Fıstık Ezmesi 340 g", 2, {5.99, 0, 0, 0, 0, 0}), 0,
         u"Fıstık Ezmesi 340 g. 5 dolar 99 sent, kilosu 17 dolar 62 sent"},
        {record(u"Domates", 1, {29.90, 0, 0, 0, 0, 0}), 0, u"Domates. 29 lira 90 kuruş"},
    };
    sorvelin::ViewRules rules;
    rules.headings.Goster.fill(true);
    rules.unitPrices = true;
    for (const auto& r : rows) {
        rules.campaignRow = r.campaignRow;
        const sorvelin::ProductView view =
            sorvelin::MakeProductView(QStringLiteral("869"), {r.record, std::nullopt}, rules);
        EXPECT_EQ(ProductWords(view, 2), QString::fromUtf16(r.said));
    }

    // A scale label's price per kilogram stands beside its amount on the screen; its weight and amount are
    // what is said.
    sorvelin::ProductView weighed;
    weighed.name = QStringLiteral("Domates");
    weighed.amountInFirstRow = true;
    weighed.grams = 756;
    weighed.rows[0] = {true, QStringLiteral("Tutar"), QStringLiteral("143,56 TL"), 143.56, QString()};
    weighed.unitPrice = {true, QStringLiteral("Satış Fiyatı"), QStringLiteral("189,90 TL/KG"), 189.90,
                         QStringLiteral("/KG")};
    EXPECT_EQ(ProductWords(weighed, 2), QStringLiteral("Domates. 756 gram, 143 lira 56 kuruş"));
}

// A price read before the link was lost is said as such, as the screen's line says it.
TEST(ProductWordsTest, shouldSayALastKnownPriceIsOne)
{
    sorvelin::ProductView shown;
    shown.name = QStringLiteral("Kaşar Peyniri 700 G");
    shown.rows[0] = {true, QStringLiteral("Satış Fiyatı"), QStringLiteral("219,90 TL"), 219.90, QString()};
    shown.currency = 1;
    shown.lastKnown = QStringLiteral("Son bilinen fiyat · 14:32");
    EXPECT_EQ(ProductWords(shown, 2), QStringLiteral("Kaşar Peyniri 700 G. son bilinen fiyat, 219 lira 90 kuruş"));
    shown.rows[0].shown = false;
    EXPECT_EQ(ProductWords(shown, 2), QStringLiteral("Kaşar Peyniri 700 G")) << "no price, nothing of its age";
}

} // namespace
