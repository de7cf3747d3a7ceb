// SPDX-License-Identifier: MIT
// From a stored record to what the screen shows, without a server: which prices count, which rows and
// units a barcode gives, which product a scale label names and how its weight and amount read. The
// records stand as the lookup reads them from the shop's rows (see ProductLookupTest for the columns).
#include "core/ProductView.h"

#include "support/ScaleLabels.h"

#include <gtest/gtest.h>

#include <QHash>
#include <cmath>

namespace {

using sorvelin::DecideCard;
using sorvelin::FindScan;
using sorvelin::MakeProductView;
using sorvelin::PricePresent;
using sorvelin::ProductRecord;
using sorvelin::ViewRules;
using sorvelin::terazi::Arama;
using sorvelin::terazi::TeraziSettings;

// The neighbouring doubles of 0.01 pin the threshold exactly: the one just below is absent and the
// one just above is present, so the comparison may neither round nor allow a tolerance.
TEST(PriceThreshold, shouldCountPricesFromOneCentOn)
{
    const struct {
        double price;
        bool present;
    } cases[] = {
        {0.01, true},  {std::nextafter(0.01, 0.0), false}, {std::nextafter(0.01, 1.0), true}, {0.0099, false},
        {0.0, false},  {-0.01, false},                      {-5.0, false},                     {1234.5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PricePresent(c.price), c.present) << c.price;
}

// Turns on all six flags but sets no captions. Tests that check captions go through rulesFor,
// which fills them in.
TFiyatBasGos allShown()
{
    TFiyatBasGos headings;
    headings.Goster.fill(true);
    return headings;
}

// A record as an ordinary barcode gives it: the barcode's own type, unit, choice and price keep
// their defaults, so the card's values decide. ownBarcode adds those on top.
ProductRecord card(const char* name, const char* unit, qint64 currency, std::array<double, 6> prices)
{
    ProductRecord r;
    r.name = QString::fromUtf8(name);
    r.cardUnit = QString::fromUtf8(unit);
    r.currency = currency;
    r.prices = prices;
    return r;
}

// Works on a copy, so one card can serve several barcodes. In these tests choice 0 takes the
// barcode's own price and 6 the card's prices, while the barcode's unit holds for both.
ProductRecord ownBarcode(ProductRecord r, const char* unit, qint64 choice, double price)
{
    r.barcodeType = QStringLiteral("Y");
    r.barcodeUnit = QString::fromUtf8(unit);
    r.priceChoice = choice;
    r.barcodePrice = price;
    return r;
}

TEST(DecideCardTest, shouldDecideUnitCurrencyAndRowsByTheRules)
{
    // Each price tries another rule: an ordinary one, one whose flag is turned off below, two
    // zeros, a negative one and one exactly on the threshold.
    const ProductRecord elma = card("Elma", "KG", 2, {12.5, 10, 0, 0, -1, 0.01});
    TFiyatBasGos headings = allShown();
    headings.Goster[1] = false;
    const auto plain = DecideCard(elma, headings);
    EXPECT_EQ(plain.birim, QStringLiteral("KG"));
    EXPECT_EQ(plain.doviz, 2);
    EXPECT_FALSE(plain.ownPrice);
    // price 1 is off by its flag; 0 and negative prices are absent; 0.01 counts
    EXPECT_EQ(plain.shown, (std::array<bool, 6>{true, false, false, false, false, true}));
    // A row that is not shown has its price set to 0, so 10 and -1 both vanish here. cardPrice
    // below keeps them as stored, because the discount needs the campaign price even when its row
    // is hidden.
    EXPECT_EQ(plain.price, (std::array<double, 6>{12.5, 0, 0, 0, 0, 0.01}));
    // The campaign price is read whatever its flag says.
    EXPECT_EQ(plain.cardPrice, (std::array<double, 6>{12.5, 10, 0, 0, -1, 0.01}));
    EXPECT_TRUE(plain.pricedPer.isEmpty());

    // The flags belong to the card's price rows. The barcode's own price takes row 0 without
    // asking them, and the card's other prices do not appear beside it.
    const auto own = DecideCard(ownBarcode(elma, "KOLİ", 0, 99.95), TFiyatBasGos{});
    EXPECT_EQ(own.birim, QStringLiteral("KOLİ"));
    EXPECT_TRUE(own.ownPrice) << "the barcode's own price shows even with every flag off";
    EXPECT_EQ(own.shown, (std::array<bool, 6>{true, false, false, false, false, false}));
    EXPECT_EQ(own.price[0], 99.95);
    EXPECT_EQ(own.cardPrice, (std::array<double, 6>{})) << "an own price stands alone: no campaign beside it";

    // The own price of 99.95 is present but not chosen, so row 0 holds the card's 12.5.
    const auto listed = DecideCard(ownBarcode(elma, "KOLİ", 6, 99.95), allShown());
    EXPECT_EQ(listed.birim, QStringLiteral("KOLİ")) << "LISFIYSEC 6 keeps the own unit";
    EXPECT_FALSE(listed.ownPrice);
    EXPECT_EQ(listed.price[0], 12.5);

    // Choice 0 alone is not enough: the own price must also count as present. 0.009 is below the
    // threshold, so the card's rows are used as if the barcode had no price.
    const auto absentOwn = DecideCard(ownBarcode(elma, "KOLİ", 0, 0.009), allShown());
    EXPECT_FALSE(absentOwn.ownPrice) << "an own price under one cent leaves the card's prices";

    ProductRecord huge = elma;
    // Cut down to 32 bits, 2^32 + 2 is 2, the dollar's code. The 64-bit code must be checked
    // before it is narrowed.
    huge.currency = (qint64{1} << 32) + 2;
    EXPECT_NE(DecideCard(huge, allShown()).doviz, 2) << "a huge code must not wrap onto the dollar";
}

using sorvelin::test::Ean13;
using sorvelin::test::Scales;

// A shop's barcode table in memory: code to record.
const QHash<QString, ProductRecord>& shop()
{
    // Built once and then only read. find relies on getting the same table at each call, since it
    // compares an iterator from one call with the end from another.
    static const QHash<QString, ProductRecord> rows = [] {
        // Domates stands under 2800123 and Peynir under 00123, so the name in the view tells which
        // key was looked up: the prefix with the product number, or the product number alone.
        const ProductRecord domates = card("Domates", "KG", 1, {189.90, 170, 0, 0, 0, 0});
        const ProductRecord peynir = card("Peynir", "KG", 1, {10, 0, 0, 0, 0, 0});
        // No sales price but a list price of 20: a scale label has nothing to multiply or divide
        // by, while row 1 can still show.
        const ProductRecord fiyatsiz = card("Fiyatsız", "KG", 1, {0, 20, 0, 0, 0, 0});
        // Registered twice below with an own price of 250, once chosen and once not, so half a
        // kilogram costs 125 or 100.
        const ProductRecord kiyma = card("Kıyma", "KG", 1, {200, 190, 0, 0, 0, 0});
        return QHash<QString, ProductRecord>{
            {QStringLiteral("2800123"), domates},
            {QStringLiteral("00123"), peynir},
            {QStringLiteral("2800124"), peynir},
            {QStringLiteral("2800125"), card("Tuz", "KG", 1, {0.01, 0, 0, 0, 0, 0})},
            {QStringLiteral("2800126"), card("Havyar", "KG", 1, {9999.99, 0, 0, 0, 0, 0})},
            {QStringLiteral("2800127"), card("Fıstık", "KG", 2, {189.90, 0, 0, 0, 0, 0})},
            {QStringLiteral("2800128"), card("Trüf", "KG", 3, {10, 0, 0, 0, 0, 0})},
            {QStringLiteral("2800129"), fiyatsiz},
            {QStringLiteral("2800130"), ownBarcode(kiyma, "KİLO", 0, 250)},
            {QStringLiteral("2800131"), ownBarcode(kiyma, "KİLO", 6, 250)},
            {QStringLiteral("2900123"), domates},
            {QStringLiteral("2900129"), fiyatsiz},
            {Ean13("280012300999"), card("Kayıtlı", "ADET", 1, {50, 0, 0, 0, 0, 0})},
            {QStringLiteral("2800132"), card("Beyaz Peynir 1 KG", "KG", 1, {150, 0, 0, 0, 0, 0})},
        };
    }();
    return rows;
}

// FindScan decides which keys to ask for and in what order; the callback only answers for one key.
// An empty answer means that key is not registered, which need not end the search.
std::optional<sorvelin::FoundScan> find(const QString& code, const TeraziSettings& scales)
{
    return FindScan(code, scales, [](const QString& key) -> std::optional<ProductRecord> {
        // The value is copied out on return, so nothing the caller holds points into the table.
        const auto row = shop().constFind(key);
        if (row == shop().constEnd())
            return std::nullopt;
        return *row;
    });
}

// Only the flags of the given headings survive, as the captions are overwritten here. Row 0 is
// named "Satış", the caption the tests expect over a price per kilogram.
ViewRules rulesFor(int decimals, TFiyatBasGos headings = allShown())
{
    ViewRules rules;
    rules.headings = std::move(headings);
    rules.headings.Baslik = {QStringLiteral("Satış"), QStringLiteral("Liste 1"), QString(), QString(), QString(),
                             QString()};
    // The count and the mask must come from the same number: with decimals and mask out of step,
    // amounts could be rounded one way and written another.
    rules.decimals = decimals;
    rules.mask = sorvelin::PriceMask(decimals);
    return rules;
}

// A weight label such as 28 00123 00756 carries prefix, product number and grams: 0,756 x 189,90 =
// 143,5644, shown as 143,56. A price label such as 29 00123 14356 carries the amount instead, and
// the weight is worked back: 143,56 / 189,90 = 0,75598, so 756 g. Without a sales price that
// division is impossible, so the unit stays plain "KG".
TEST(ScaleLabelViewTest, shouldShowTheLabelsProductWeightAndAmount)
{
    const struct {
        const char* what;
        QString code;
        TeraziSettings scales;
        // Changes the rounding of the amount as well as its text: 1,005 kg at 10,00 is 10,05 with
        // two decimals and 10,1 with one.
        int decimals;
        const char* name; // nullptr: not found
        const char* unit;
        const char* caption;  // over row 0
        // A tiny amount is not a hidden one: 1 g at 0,01 comes to 0,00001 and is still shown as
        // "0,00 TL". Hidden means there is no amount at all.
        const char* firstRow; // nullptr when hidden
        const char* otherRow; // row 1, nullptr when hidden
        // Tests the unit price on its own, since the amount can be present without it: a price
        // label on a card with no sales price shows 143,56 TL and nothing per kilogram.
        const char* perKilo;  // beside the amount, under caption 0; nullptr when none
    } cases[] = {
        {"weight label", Ean13("280012300756"), Scales(), 2, "Domates", "0,756 KG", "Tutar", "143,56 TL",
         "170,00 TL/KG", "189,90 TL/KG"},
        {"a half rounded away from zero", Ean13("280012401005"), Scales(), 2, "Peynir", "1,005 KG", "Tutar",
         "10,05 TL", nullptr, "10,00 TL/KG"},
        {"amount under half a kuruş", Ean13("280012500001"), Scales(), 2, "Tuz", "0,001 KG", "Tutar", "0,00 TL",
         nullptr, "0,01 TL/KG"},
        {"the largest weight", Ean13("280012699999"), Scales(), 2, "Havyar", "99,999 KG", "Tutar",
         "999.989,00 TL", nullptr, "9.999,99 TL/KG"},
        {"dollar card", Ean13("280012700756"), Scales(), 2, "Fıstık", "0,756 KG", "Tutar", "143,56 $",
         nullptr, "189,90 $/KG"},
        {"euro card", Ean13("280012801005"), Scales(), 2, "Trüf", "1,005 KG", "Tutar", "10,05 €", nullptr,
         "10,00 €/KG"},
        {"one decimal", Ean13("280012401005"), Scales(), 1, "Peynir", "1,005 KG", "Tutar", "10,1 TL", nullptr,
         "10,0 TL/KG"},
        {"no decimals", Ean13("280012300756"), Scales(), 0, "Domates", "0,756 KG", "Tutar", "144 TL",
         "170 TL/KG", "190 TL/KG"},
        {"no sales price: no amount", Ean13("280012900500"), Scales(), 2, "Fiyatsız", "0,500 KG", "Tutar", nullptr,
         "20,00 TL/KG", nullptr},
        {"the barcode's own price and unit", Ean13("280013000500"), Scales(), 2, "Kıyma", "0,500 KİLO", "Tutar",
         "125,00 TL", nullptr, "250,00 TL/KİLO"},
        {"own price not chosen (LISFIYSEC 6)", Ean13("280013100500"), Scales(), 2, "Kıyma", "0,500 KİLO", "Tutar",
         "100,00 TL", "190,00 TL/KİLO", "200,00 TL/KİLO"},
        {"price label", Ean13("290012314356"), Scales(), 2, "Domates", "0,756 KG", "Tutar", "143,56 TL",
         "170,00 TL/KG", "189,90 TL/KG"},
        {"price label without a sales price", Ean13("290012914356"), Scales(), 2, "Fiyatsız", "KG", "Tutar",
         "143,56 TL", "20,00 TL/KG", nullptr},
        {"product number alone", Ean13("280012300756"), Scales(Arama::Kod), 2, "Peynir", "0,756 KG", "Tutar",
         "7,56 TL", nullptr, "10,00 TL/KG"},
        {"registered full code wins", Ean13("280012300999"), Scales(), 2, "Kayıtlı", "ADET", "Satış", "50,00 TL",
         nullptr, nullptr},
        {"wrong check digit", QStringLiteral("2800123007561"), Scales(), 2, nullptr, "", "", nullptr, nullptr,
         nullptr},
        {"unknown prefix", Ean13("270012300756"), Scales(), 2, nullptr, "", "", nullptr, nullptr, nullptr},
        {"product number not registered", Ean13("280099900756"), Scales(), 2, nullptr, "", "", nullptr,
         nullptr, nullptr},
        {"prefix registered, product number alone is not", Ean13("290012914356"), Scales(Arama::Kod), 2, nullptr,
         "", "", nullptr, nullptr, nullptr},
        {"labels off", Ean13("280012300756"), TeraziSettings{}, 2, nullptr, "", "", nullptr, nullptr,
         nullptr},
        {"twelve digits", QStringLiteral("280012300756"), Scales(), 2, nullptr, "", "", nullptr, nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = find(c.code, c.scales);
        // A mismatch here ends the whole test, not just this row, because the code below reads the
        // found record. Rows that are rightly not found are skipped by the next check.
        ASSERT_EQ(found.has_value(), c.name != nullptr);
        if (!found)
            continue;
        const sorvelin::ProductView view = MakeProductView(c.code, *found, rulesFor(c.decimals));
        EXPECT_EQ(view.name, QString::fromUtf8(c.name));
        EXPECT_EQ(view.unit, QString::fromUtf8(c.unit));
        EXPECT_EQ(view.rows[0].caption, QString::fromUtf8(c.caption));
        // The flag and the text are checked separately, so a hidden row that still carries text
        // fails too.
        EXPECT_EQ(view.rows[0].shown, c.firstRow != nullptr);
        EXPECT_EQ(view.rows[0].text, c.firstRow ? QString::fromUtf8(c.firstRow) : QString());
        EXPECT_EQ(view.rows[1].shown, c.otherRow != nullptr);
        EXPECT_EQ(view.rows[1].text, c.otherRow ? QString::fromUtf8(c.otherRow) : QString());
        EXPECT_EQ(view.unitPrice.shown, c.perKilo != nullptr);
        EXPECT_EQ(view.unitPrice.text, c.perKilo ? QString::fromUtf8(c.perKilo) : QString());
        EXPECT_EQ(view.unitPrice.caption, c.perKilo ? QStringLiteral("Satış") : QString());
    }
}

// Row 0 appears although its flag is off and only the flag of row 1 is turned on.
TEST(ScaleLabelViewTest, shouldHideRowsByTheirFlagsButKeepTheAmount)
{
    TFiyatBasGos headings;
    headings.Goster[1] = true;
    const auto found = find(Ean13("280012300756"), Scales());
    ASSERT_TRUE(found);
    // The code given here is only for display: the product is already found, so a placeholder does
    // not affect the rows.
    const sorvelin::ProductView view = MakeProductView(QStringLiteral("x"), *found, rulesFor(2, headings));
    // The amount is what the label is for; the sales price's own flag is about the price per unit.
    std::array<bool, 6> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = view.rows[i].shown;
    EXPECT_EQ(shown, (std::array<bool, 6>{true, true, false, false, false, false}));
    // Beside the text a row keeps the bare number, here the price of a kilogram and not 170 x
    // 0,756.
    EXPECT_EQ(view.rows[1].value, 170.0);
    EXPECT_EQ(view.grams, 756);
    EXPECT_EQ(view.unit, QStringLiteral("0,756 KG"));
    EXPECT_TRUE(view.amountInFirstRow);
}

// [Sorvelin] birimfiyat=E: the main price per kilogram or litre of the quantity the name ends with, in the
// price's currency and decimals. Off, the view is exactly what it was; on, only the unit price is added.
TEST(UnitPriceViewTest, shouldShowTheMainPricePerTheNamesQuantityOnlyWhenItIsClear)
{
    // The name ends with 1 KG, so reading it would also give 150,00 TL/KG. Only the caption shows
    // which source was used: "Satış" for the label's own price, "Birim fiyat" for one worked out
    // from the name.
    const QString label = Ean13("280013201250"); // 1,250 kg of Beyaz Peynir 1 KG
    // The price shown is divided by the quantity in kilograms or litres: 219,90 / 0,7 = 314,14
    // and, for 6 x 200 ml, 48 / 1,2 = 40,00. A result that rounds to zero is dropped: 0,01 / 5 =
    // 0,002 would read 0,00.
    const struct {
        const char* what;
        QString code;
        ProductRecord record; // looked up when code is empty; else the shop's
        // 0 means no campaign. With row 3, the 219,90 there replaces the sales price of 274,90;
        // when row 3 is the dearer one there is no discount and the sales price is divided.
        std::size_t campaignRow;
        int decimals;
        const char* caption; // nullptr: no unit price
        const char* text;
    } rows[] = {
        {"grams", {}, card("Kaşar Peyniri 700 G", "ADET", 1, {219.90, 0, 0, 0, 0, 0}), 0, 2, "Birim fiyat",
         "314,14 TL/KG"},
        {"a multipack", {}, card("MADEN SUYU 6X200 ML", "PAKET", 1, {48, 0, 0, 0, 0, 0}), 0, 2, "Birim fiyat",
         "40,00 TL/L"},
        {"dollars", {}, card("Fıstık Ezmesi 340 g", "ADET", 2, {5.99, 0, 0, 0, 0, 0}), 0, 2, "Birim fiyat",
         "17,62 $/KG"},
        {"no decimals", {}, card("Kaşar Peyniri 700 G", "ADET", 1, {219.90, 0, 0, 0, 0, 0}), 0, 0,
         "Birim fiyat", "314 TL/KG"},
        {"three decimals", {}, card("Süt 1,5 L", "ADET", 3, {1, 0, 0, 0, 0, 0}), 0, 3, "Birim fiyat",
         "0,667 €/L"},
        // Under a discount the price the customer pays: the campaign price.
        {"discount", {}, card("Kaşar Peyniri 700 G", "ADET", 1, {274.90, 260, 0, 219.90, 0, 0}), 3, 2,
         "Birim fiyat", "314,14 TL/KG"},
        {"campaign price not below", {}, card("Kaşar Peyniri 700 G", "ADET", 1, {219.90, 0, 0, 274.90, 0, 0}),
         3, 2, "Birim fiyat", "314,14 TL/KG"},
        {"no quantity", {}, card("Domates", "KG", 1, {29.90, 0, 0, 0, 0, 0}), 0, 2, nullptr, nullptr},
        {"two quantities", {}, card("Süt 1 L + 200 ML", "ADET", 1, {40, 0, 0, 0, 0, 0}), 0, 2, nullptr,
         nullptr},
        {"unknown unit", {}, card("Vitamin C 500 MG", "ADET", 1, {40, 0, 0, 0, 0, 0}), 0, 2, nullptr,
         nullptr},
        {"rounds to nothing", {}, card("Tuz 5 KG", "ADET", 1, {0.01, 0, 0, 0, 0, 0}), 0, 2, nullptr, nullptr},
        {"no price shown", {}, card("Tuz 5 KG", "ADET", 1, {0, 0, 0, 0, 0, 0}), 0, 2, nullptr, nullptr},
        // The barcode's own price may be for a case of what the name describes.
        {"own price", {}, ownBarcode(card("Su 500 ML", "ADET", 1, {10, 0, 0, 0, 0, 0}), "KOLİ", 0, 120), 0, 2,
         nullptr, nullptr},
        {"own unit, the card's price", {},
         ownBarcode(card("Su 500 ML", "ADET", 1, {10, 0, 0, 0, 0, 0}), "KOLİ", 6, 120), 0, 2, "Birim fiyat",
         "20,00 TL/L"},
        // A scale label keeps its own: the sales price per kilogram that made the amount.
        {"scale label", label, {}, 0, 2, "Satış", "150,00 TL/KG"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Table records skip the lookup and come without a label, as an ordinary scan would. Only
        // the scale label goes through find, which needs the shop's table and the scale settings.
        const std::optional<sorvelin::FoundScan> found =
            r.code.isEmpty() ? std::optional<sorvelin::FoundScan>(sorvelin::FoundScan{r.record, std::nullopt})
                             : find(r.code, Scales());
        ASSERT_TRUE(found);
        ViewRules rules = rulesFor(r.decimals);
        rules.campaignRow = r.campaignRow;
        // Both views come from the same scan and the same rules but for this one setting, so any
        // difference between them is its doing.
        const sorvelin::ProductView off = MakeProductView(QStringLiteral("A1"), *found, rules);
        rules.unitPrices = true;
        const sorvelin::ProductView on = MakeProductView(QStringLiteral("A1"), *found, rules);
        EXPECT_EQ(on.unitPrice.shown, r.caption != nullptr);
        EXPECT_EQ(on.unitPrice.caption, r.caption ? QString::fromUtf8(r.caption) : QString());
        EXPECT_EQ(on.unitPrice.text, r.text ? QString::fromUtf8(r.text) : QString());
        // Taking the unit price back out must give the view made without the setting. The scale
        // label is left as it is, because its price per kilogram is there either way and must be
        // equal in both.
        sorvelin::ProductView added = on;
        if (r.code.isEmpty())
            added.unitPrice = {};
        EXPECT_EQ(off, added) << "the setting adds the unit price and changes nothing else";
    }
}

// The setting leaves the main price as it was: under a discount the campaign row, else the first shown.
TEST(UnitPriceViewTest, shouldTakeTheFirstPriceShownWhenTheSalesPriceIsHidden)
{
    // Only the flag hides the sales price; 219,90 is still on the card. Dividing it would give
    // 314,14, so the expected 285,71 proves that row 1 was used: 200 / 0,7.
    TFiyatBasGos headings = allShown();
    headings.Goster[0] = false;
    ViewRules rules = rulesFor(2, headings);
    rules.unitPrices = true;
    const ProductRecord kasar = card("Kaşar Peyniri 700 G", "ADET", 1, {219.90, 200, 0, 0, 0, 0});
    const sorvelin::ProductView view = MakeProductView(QStringLiteral("A1"), {kasar, std::nullopt}, rules);
    EXPECT_FALSE(view.rows[0].shown);
    EXPECT_EQ(view.unitPrice.text, QStringLiteral("285,71 TL/KG"));
    EXPECT_EQ(view.unitPrice.perUnit, QStringLiteral("/KG"));
    // The value is the rounded price, not 285,714..., so the number and the text agree.
    EXPECT_DOUBLE_EQ(view.unitPrice.value, 285.71);
}

} // namespace
