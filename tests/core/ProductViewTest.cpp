// SPDX-License-Identifier: MIT
// What a found product looks like: the price mask, the price texts and the rows, as tables.
#include "core/ProductView.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using sorvelin::FormatPrice;
using sorvelin::MakeProductView;
using sorvelin::PriceMask;
using sorvelin::ProductCard;

struct MaskCase {
    const char* name;
    int decimals;
    QString mask;
    QString price; // FormatPrice(mask, 1, 1234.5)
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name;
}

class PriceMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PriceMaskTest, shouldDeriveThePriceMaskFromTheDecimals)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(PriceMask(c.decimals), c.mask);
    EXPECT_EQ(FormatPrice(PriceMask(c.decimals), 1, 1234.5), c.price);
}

// The settings reader gives 2 for an absent or empty key and 0 for one that is not a number.
INSTANTIATE_TEST_SUITE_P(
    Decimals, PriceMaskTest,
    ::testing::Values(
        MaskCase{"two", 2, QStringLiteral("###,###0.00"), QStringLiteral("1.234,50 TL")},
        MaskCase{"zero", 0, QStringLiteral("###,###"), QStringLiteral("1.235 TL")},
        MaskCase{"negative", -1, QStringLiteral("###,###"), QStringLiteral("1.235 TL")},
        MaskCase{"three", 3, QStringLiteral("###,###0.000"), QStringLiteral("1.234,500 TL")},
        MaskCase{"eighteen", 18, QStringLiteral("###,###0.") + QString(18, u'0'),
                 QStringLiteral("1.234,5") + QString(17, u'0') + QStringLiteral(" TL")},
        // No more decimals than the formatter writes; a huge count must not exhaust memory.
        MaskCase{"huge", 2147483647, QStringLiteral("###,###0.") + QString(18, u'0'),
                 QStringLiteral("1.234,5") + QString(17, u'0') + QStringLiteral(" TL")}),
    [](const ::testing::TestParamInfo<MaskCase>& p) { return std::string(p.param.name); });

TEST(FormatPriceTest, shouldWriteTheCurrencysSuffix)
{
    const struct {
        int doviz;
        double price;
        QString text;
    } rows[] = {
        {0, 5, QStringLiteral("5,00 TL")},        {1, 1234567.891, QStringLiteral("1.234.567,89 TL")},
        {2, 0.5, QStringLiteral("0,50 $")},       {3, 12, QStringLiteral("12,00 €")},
        {4, 12, QStringLiteral("12,00 TL")},      {-1, 0.01, QStringLiteral("0,01 TL")},
        {2, 0.005, QStringLiteral("0,01 $")}, // half away from zero
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatPrice(PriceMask(2), r.doviz, r.price), r.text) << r.doviz << " " << r.price;
}

TFiyatBasGos headings()
{
    TFiyatBasGos h;
    h.Baslik = {QStringLiteral("Satış Fiyatı"), QStringLiteral("Toptan"), QStringLiteral("Fiyatı2"),
                QStringLiteral("Fiyatı3"),      QStringLiteral("Fiyatı4"), QStringLiteral("Fiyatı5")};
    h.Goster = {true, true, true, true, true, true};
    return h;
}

struct ViewCase {
    const char* name;
    ProductCard card;
    QString shownRows;  // six 0/1
    QString firstCaption;
    QString firstText;
};

void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.name;
}

ProductCard card(std::array<bool, 6> shown, std::array<double, 6> price, int doviz = 1)
{
    ProductCard c;
    c.urunAdi = QStringLiteral("Elma");
    c.birim = QStringLiteral("KG");
    c.doviz = doviz;
    c.shown = shown;
    c.price = price;
    return c;
}

ProductCard weighed()
{
    ProductCard c = card({true, true, false, false, false, false}, {143.56, 170, 0, 0, 0, 0});
    c.birim = QStringLiteral("0,756 KG");
    c.firstCaption = QStringLiteral("Tutar");
    c.grams = 756;
    c.pricedPer = QStringLiteral("KG");
    c.unitPrice = 189.90;
    return c;
}

class ProductViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ProductViewTest, shouldShowTheCardsRowsUnderTheirCaptions)
{
    const ViewCase& c = GetParam();
    const sorvelin::ProductView view = MakeProductView(QStringLiteral("A1"), c.card, headings(), PriceMask(2));
    EXPECT_EQ(view.barcode, QStringLiteral("A1"));
    EXPECT_EQ(view.name, c.card.urunAdi);
    EXPECT_EQ(view.unit, c.card.birim);
    QString shown;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const sorvelin::PriceRow& row = view.rows[i];
        shown += row.shown ? u'1' : u'0';
        // A hidden row carries no text, so a renderer cannot show a stale one.
        EXPECT_EQ(row.text.isEmpty(), !row.shown) << i;
        if (i > 0) {
            EXPECT_EQ(row.caption, headings().Baslik[i]) << i;
        }
    }
    EXPECT_EQ(shown, c.shownRows);
    EXPECT_EQ(view.rows[0].caption, c.firstCaption);
    EXPECT_EQ(view.rows[0].text, c.firstText);
    EXPECT_EQ(view.amountInFirstRow, !c.card.firstCaption.isEmpty());
    EXPECT_EQ(view.grams, c.card.grams);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, ProductViewTest,
    ::testing::Values(
        ViewCase{"allRows", card({true, true, true, true, true, true}, {1234.5, 10, 9, 8, 7, 6}),
                 QStringLiteral("111111"), QStringLiteral("Satış Fiyatı"), QStringLiteral("1.234,50 TL")},
        ViewCase{"someRows", card({true, true, false, true, false, false}, {1234.5, 10, 0, 7.25, 0, 0}),
                 QStringLiteral("110100"), QStringLiteral("Satış Fiyatı"), QStringLiteral("1.234,50 TL")},
        ViewCase{"salesPriceHidden", card({false, true, false, false, false, false}, {0, 10, 0, 0, 0, 0}, 3),
                 QStringLiteral("010000"), QStringLiteral("Satış Fiyatı"), QString()},
        ViewCase{"weighedLabel", weighed(), QStringLiteral("110000"), QStringLiteral("Tutar"),
                 QStringLiteral("143,56 TL")}),
    [](const ::testing::TestParamInfo<ViewCase>& p) { return std::string(p.param.name); });

// Beside the amount to pay, the other rows say what unit they are per; the amount itself does not, and
// the sales price per kilogram that made it stands beside it under its own caption.
TEST(ProductViewTest, shouldShowPerUnitPricesOfAWeighedProduct)
{
    ProductCard c = weighed();
    c.shown[3] = true;
    c.price[3] = 99.5;
    const sorvelin::ProductView view = MakeProductView(QStringLiteral("A1"), c, headings(), PriceMask(2));
    EXPECT_EQ(view.rows[0].text, QStringLiteral("143,56 TL"));
    EXPECT_TRUE(view.rows[0].perUnit.isEmpty());
    const sorvelin::PriceRow perKilo{true, QStringLiteral("Satış Fiyatı"), QStringLiteral("189,90 TL/KG"), 189.90,
                                     QStringLiteral("/KG")};
    EXPECT_EQ(view.unitPrice, perKilo);
    EXPECT_EQ(view.rows[1].text, QStringLiteral("170,00 TL/KG"));
    EXPECT_EQ(view.rows[1].perUnit, QStringLiteral("/KG"));
    EXPECT_EQ(view.rows[3].text, QStringLiteral("99,50 TL/KG"));
    EXPECT_TRUE(view.rows[2].text.isEmpty()); // a hidden row stays empty

    // Without a price per kilogram there is nothing to set beside the amount.
    ProductCard unpriced = weighed();
    unpriced.unitPrice = 0;
    EXPECT_FALSE(MakeProductView(QStringLiteral("A1"), unpriced, headings(), PriceMask(2)).unitPrice.shown);

    // An ordinary scan of the same card: prices are of the item.
    ProductCard plain = card({true, true, false, false, false, false}, {110, 170, 0, 0, 0, 0});
    plain.pricedPer.clear();
    const sorvelin::ProductView item = MakeProductView(QStringLiteral("A1"), plain, headings(), PriceMask(2));
    EXPECT_EQ(item.rows[0].text, QStringLiteral("110,00 TL"));
    EXPECT_EQ(item.rows[1].text, QStringLiteral("170,00 TL"));
    EXPECT_FALSE(item.unitPrice.shown);
}

TEST(DiscountPercentTest, shouldRoundTheWholePercentDown)
{
    const struct {
        double sales;
        double campaign;
        int percent;
    } rows[] = {
        {250, 200, 20},     {1, 0.8, 20}, // 0.2/1 is a hair under 20 % in binary
        {19.99, 15.99, 20}, {100, 66.67, 33}, {0.3, 0.2, 33}, {100, 0.5, 99},
        {10, 9.99, 0},      {100, 100, 0},    {100, 120, 0},  {0, -1, 0},
        {-5, -10, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(sorvelin::DiscountPercent(r.sales, r.campaign), r.percent) << r.sales << " -> " << r.campaign;
}

struct DiscountCase {
    const char* name;
    std::size_t campaignRow;
    std::array<bool, 6> flags;
    std::array<double, 6> prices; // the card's
    bool ownPrice = false;
    bool label = false;
    // Expected: the discount's row (0 none), its text, and the six rows shown.
    std::size_t discountRow;
    QString percentText;
    QString shownRows;
    // Under a discount: the sales price struck through and the campaign price, as written.
    QString struckText = {};
    QString campaignText = {};
};

void PrintTo(const DiscountCase& c, std::ostream* os)
{
    *os << c.name;
}

// A card as the lookup makes it: a row shows when its flag is on and its price is present.
ProductCard campaignCard(const DiscountCase& c)
{
    ProductCard k = card({}, {});
    k.cardPrice = c.prices;
    for (std::size_t i = 0; i < 6; ++i) {
        k.shown[i] = c.flags[i] && sorvelin::PricePresent(c.prices[i]);
        k.price[i] = k.shown[i] ? c.prices[i] : 0.0;
    }
    if (c.ownPrice) {
        k.ownPrice = true;
        k.shown = {true, false, false, false, false, false};
        k.price = {50, 0, 0, 0, 0, 0};
        k.cardPrice = {};
    }
    if (c.label) {
        k.firstCaption = QStringLiteral("Tutar");
        k.grams = 500;
        k.pricedPer = QStringLiteral("KG");
        k.price[0] = c.prices[0] / 2;
    }
    return k;
}

class DiscountTest : public ::testing::TestWithParam<DiscountCase> {};

TEST_P(DiscountTest, shouldShowACampaignPriceBelowTheSalesPriceAsADiscount)
{
    const DiscountCase& c = GetParam();
    const ProductCard k = campaignCard(c);
    const sorvelin::ProductView view =
        MakeProductView(QStringLiteral("A1"), k, headings(), PriceMask(2), c.campaignRow);
    QString shown;
    for (const sorvelin::PriceRow& row : view.rows)
        shown += row.shown ? u'1' : u'0';
    EXPECT_EQ(shown, c.shownRows);
    ASSERT_EQ(view.discount.has_value(), c.discountRow != 0);
    if (!view.discount) {
        // Exactly as without the setting.
        EXPECT_EQ(view, MakeProductView(QStringLiteral("A1"), k, headings(), PriceMask(2)));
        EXPECT_EQ(view.mainRow(), 0U);
        EXPECT_TRUE(view.struckText().isEmpty());
        return;
    }
    EXPECT_EQ(view.discount->row, c.discountRow);
    EXPECT_EQ(view.mainRow(), c.discountRow);
    EXPECT_EQ(view.discount->percentText, c.percentText);
    EXPECT_EQ(view.struckText(), c.struckText);
    EXPECT_EQ(view.rows[0].value, c.prices[0]);
    EXPECT_EQ(view.rows[c.discountRow].text, c.campaignText);
    EXPECT_EQ(view.rows[c.discountRow].caption, headings().Baslik[c.discountRow]);
}

constexpr std::array<bool, 6> kFlags = {true, true, true, false, false, false};

INSTANTIATE_TEST_SUITE_P(
    Campaigns, DiscountTest,
    ::testing::Values(
        DiscountCase{"below", 2, kFlags, {250, 240, 200, 0, 0, 0}, false, false, 2,
                     QStringLiteral("%20 indirim"), QStringLiteral("111000"), QStringLiteral("250,00 TL"),
                     QStringLiteral("200,00 TL")},
        DiscountCase{"equal", 2, kFlags, {250, 240, 250, 0, 0, 0}, false, false, 0, {},
                     QStringLiteral("111000")},
        DiscountCase{"above", 2, kFlags, {250, 240, 300, 0, 0, 0}, false, false, 0, {},
                     QStringLiteral("111000")},
        DiscountCase{"zero", 2, kFlags, {250, 240, 0, 0, 0, 0}, false, false, 0, {},
                     QStringLiteral("110000")},
        DiscountCase{"negative", 2, kFlags, {250, 240, -5, 0, 0, 0}, false, false, 0, {},
                     QStringLiteral("110000")},
        // A hidden list price still shows as the campaign price; not being one, it stays hidden.
        DiscountCase{"hiddenFlag", 4, kFlags, {250, 240, 0, 0, 199.99, 0}, false, false, 4,
                     QStringLiteral("%20 indirim"), QStringLiteral("110010"), QStringLiteral("250,00 TL"),
                     QStringLiteral("199,99 TL")},
        DiscountCase{"hiddenFlagAbove", 4, kFlags, {250, 240, 0, 0, 260, 0}, false, false, 0, {},
                     QStringLiteral("110000")},
        // The price before the discount is shown even where the sales price's flag is off.
        DiscountCase{"hiddenSalesPrice", 1, {false, true, false, false, false, false}, {250, 200, 0, 0, 0, 0},
                     false, false, 1, QStringLiteral("%20 indirim"), QStringLiteral("110000"),
                     QStringLiteral("250,00 TL"), QStringLiteral("200,00 TL")},
        DiscountCase{"ownPriceBarcode", 2, kFlags, {250, 240, 200, 0, 0, 0}, true, false, 0, {},
                     QStringLiteral("100000")},
        DiscountCase{"scaleLabel", 2, kFlags, {250, 240, 200, 0, 0, 0}, false, true, 0, {},
                     QStringLiteral("111000")},
        DiscountCase{"noCampaignRow", 0, kFlags, {250, 240, 200, 0, 0, 0}, false, false, 0, {},
                     QStringLiteral("111000")},
        DiscountCase{"rowOutOfRange", 6, kFlags, {250, 240, 200, 0, 0, 0}, false, false, 0, {},
                     QStringLiteral("111000")},
        // The mask rounds the difference away: both would read 10,00 TL.
        DiscountCase{"belowByLessThanShown", 1, kFlags, {10.004, 10.001, 0, 0, 0, 0}, false, false, 0, {},
                     QStringLiteral("110000")},
        // Under one percent: struck through, but no "%0 indirim".
        DiscountCase{"underOnePercent", 1, kFlags, {10, 9.99, 0, 0, 0, 0}, false, false, 1, QString(),
                     QStringLiteral("110000"), QStringLiteral("10,00 TL"), QStringLiteral("9,99 TL")}),
    [](const ::testing::TestParamInfo<DiscountCase>& p) { return std::string(p.param.name); });

} // namespace
