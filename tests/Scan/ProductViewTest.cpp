// SPDX-License-Identifier: MIT
// What a found product looks like: the price mask, the price texts and the rows, as tables.
#include "Scan/ProductView.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using sorvelin::FormatPrice;
using sorvelin::MakeProductView;
using sorvelin::PriceMask;
using sorvelin::ProductCard;

// One row of the mask table: decimals goes in, mask and price are what must come out. The name
// ends up in the test's own name, so it must be unique and hold only letters, digits or
// underscores, as GoogleTest demands.
struct MaskCase {
    const char* name;
    int decimals;
    QString mask;
    // 1234.5 lies on a half, so a mask without decimals also shows the rounding: 1.235 TL.
    QString price; // FormatPrice(mask, 1, 1234.5)
};

// GoogleTest finds this by the argument's namespace, so it must stay beside MaskCase; without it a
// failing case is printed as raw bytes.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name;
}

class PriceMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PriceMaskTest, shouldDeriveThePriceMaskFromTheDecimals)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(PriceMask(c.decimals), c.mask);
    // Formats with the mask just derived, not with c.mask, so the two functions are checked as a
    // chain.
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

// Code 2 gives the dollar and 3 the euro; the other codes tried, 0, 4 and -1 among them, fall back
// to TL rather than fail.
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

// Every Goster flag is on, so a row missing from the view was hidden by the card's own shown
// array.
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
    // One character per row in index order: 110100 shows rows 0, 1 and 3.
    QString shownRows;  // six 0/1
    QString firstCaption;
    QString firstText;
};

void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.name;
}

// Leaves firstCaption unset, so the first row keeps the caption from headings() unless the caller
// changes it.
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

// A card whose first price is already the amount to pay: 143.56 goes in and 143,56 TL must come
// out, not multiplied again by the 756 g. The unit is replaced after card() because that sets
// plain KG.
ProductCard weighed()
{
    ProductCard c = card({true, true, false, false, false, false}, {143.56, 170, 0, 0, 0, 0});
    c.birim = QStringLiteral("0,756 KG");
    c.firstCaption = QStringLiteral("Tutar");
    c.grams = 756;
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
    // Gathers the rows' visibility into one string; comparing it with six characters also pins the
    // number of rows.
    QString shown;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const sorvelin::PriceRow& row = view.rows[i];
        shown += row.shown ? u'1' : u'0';
        // A hidden row carries no text, so a renderer cannot show a stale one.
        EXPECT_EQ(row.text.isEmpty(), !row.shown) << i;
        // Row 0 is left out because the card may rename it, as the weighed one does with Tutar;
        // its caption is checked after the loop.
        if (i > 0) {
            EXPECT_EQ(row.caption, headings().Baslik[i]) << i;
        }
    }
    EXPECT_EQ(shown, c.shownRows);
    EXPECT_EQ(view.rows[0].caption, c.firstCaption);
    EXPECT_EQ(view.rows[0].text, c.firstText);
    // A caption of the card's own is what marks the first row as an amount.
    EXPECT_EQ(view.amountInFirstRow, !c.card.firstCaption.isEmpty());
    EXPECT_EQ(view.grams, c.card.grams);
}

// In salesPriceHidden row 0 keeps its caption though hidden, and its expected null QString
// compares equal to an empty text.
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

} // namespace
