// SPDX-License-Identifier: MIT
// What a found product looks like, apart from where it is stored and where it is drawn: every rule that
// decides what a customer sees (which prices show, captions, a scale label's weight and amount, the
// discount, the currency) as pure functions from the stored record, the headings and the price mask.
#pragma once

#include "core/Headings.h"
#include "core/ScaleLabel.h"
#include "core/TeraziSettings.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace sorvelin {

// A barcode row and its product card as the shop stores them, nothing decided yet.
struct ProductRecord {
    QString name;        // the card's URUNADI
    QString cardUnit;    // the card's BIRIM
    QString barcodeType; // BARKODTIPI: "Y" gives the barcode its own unit and price
    QString barcodeUnit; // the barcode row's BIRIM
    qint64 priceChoice = 0;  // LISFIYSEC: 6 means the card's prices apply after all
    double barcodePrice = 0; // the barcode row's FIYATI
    qint64 currency = 0;     // DOVIZ
    std::array<double, 6> prices{}; // SATISFIYATI, FIYATI1..FIYATI5; 0 where empty
    std::optional<qint64> cardId;   // the card's ID, which may name its picture

    bool operator==(const ProductRecord&) const = default;
};

// A price counts from 0.01 on: compared in extended precision against 0.01 rounded to it.
bool PricePresent(double price);

// A found product as the screen shows it; prices are still numbers, MakeProductView formats them.
struct ProductCard {
    QString urunAdi;
    QString birim;  // the barcode's own unit for a "Y" barcode, the card's otherwise
    int doviz = 0;  // the card's currency code, clamped to int
    // The barcode's own price replaces the card's: row 0 alone shows it, under caption 0, whatever
    // the show flags say.
    bool ownPrice = false;
    std::array<bool, 6> shown{};   // which price rows show
    std::array<double, 6> price{}; // their prices; 0 where a row is hidden
    // The card's six prices whatever the show flags say, for the campaign price; all 0 for a barcode
    // with its own price, which stands alone.
    std::array<double, 6> cardPrice{};
    // What one unit costs whatever the show flags say: the barcode's own price when it applies, the
    // sales price otherwise. A scale label multiplies it.
    double unitPrice = 0;
    // Stands over row 0 in place of heading 0 when not empty (a scale label's amount).
    QString firstCaption;
    // A scale label's weight, as printed or as its price implies; nothing for other scans.
    std::optional<qint64> grams;
    // A scale label's product: the unit its prices are per ("KG"), before the weight took its place.
    QString pricedPer;
};

// Which rows show and with what: a "Y" barcode's own unit, and its own price when present and LISFIYSEC
// is not 6; otherwise the card's prices that are present and whose heading shows.
ProductCard DecideCard(const ProductRecord& record, const TFiyatBasGos& headings);

// The caption over a scale label's amount.
inline const QString kAmountCaption = QStringLiteral("Tutar");

// A scale label's product: a weight label shows "0,756 KG" as its unit and weight × unit price, rounded to
// decimals, in row 0 under kAmountCaption; a price label shows its amount there and the weight it
// implies when the unit price is present. Other rows stay as the card has them.
void ApplyScaleLabel(ProductCard& card, const terazi::ScaleLabel& label, int decimals);

// What a scan names, found: the stored record and, for a scale label, the label that named it.
struct FoundScan {
    ProductRecord record;
    std::optional<terazi::ScaleLabel> label;
};

// Looks a code up as it stands first, so a label registered as a full code keeps its own product. Only
// when that finds nothing and the code is a label by scales (ParseScaleLabel) is the label's product
// code looked up: every other scan asks once. find throws what the store throws.
using FindRecord = std::function<std::optional<ProductRecord>(const QString& code)>;
std::optional<FoundScan> FindScan(const QString& code, const terazi::TeraziSettings& scales,
                                  const FindRecord& find);

struct PriceRow {
    bool shown = false;
    QString caption;
    // The price by the mask with its currency's suffix and perUnit; empty when not shown.
    QString text;
    double value = 0; // the price itself; 0 when not shown
    // "/KG" when the price is per unit of a weighed product (a scale label was read); the tail of text.
    QString perUnit;

    bool operator==(const PriceRow&) const = default;
};

// The shop's campaign price below the sales price. The campaign row is the main price; row 0 then holds
// the sales price, to be shown struck through beside it, whatever its show flag says.
struct Discount {
    std::size_t row = 0;  // the campaign price's row, 1..5
    int percent = 0;      // whole percent off, rounded down
    QString percentText;  // "%20 indirim"; empty below one percent, where "%0" would read as no discount

    bool operator==(const Discount&) const = default;
};

struct ProductView {
    QString barcode; // the code as scanned, trimmed
    QString name;
    QString unit;    // a scale label's weight ("0,756 KG") stands here
    int currency = 0; // the card's DOVIZ
    // "Son bilinen fiyat · 14:32" when the server could not answer and this is what was read then; empty
    // for a live answer.
    QString lastKnown;
    std::array<PriceRow, 6> rows;
    // A scale label: its weight, and row 0 holds the amount to pay.
    std::optional<qint64> grams;
    bool amountInFirstRow = false;
    std::optional<Discount> discount;
    // A price per kilogram or litre, drawn small beside the main price when shown: a scale label's
    // sales price that made its amount, under that price's caption ("139,90 TL/KG", so weight × price
    // can be checked); with [Sorvelin] birimfiyat=E, what the main price comes to per the quantity the
    // name holds, under kUnitPriceCaption ("314,14 TL/KG").
    PriceRow unitPrice;
    // The card's ID, by which the product's picture may be named.
    std::optional<qint64> cardId;

    // The row that stands as the main price: the campaign price's under a discount, else row 0.
    std::size_t mainRow() const { return discount ? discount->row : 0; }
    // The sales price's text to strike through; empty without a discount.
    QString struckText() const { return discount ? rows[0].text : QString(); }

    bool operator==(const ProductView&) const = default;
};

// The number mask for prices of `decimals` decimals (the setting fiyathanesi): "###,###" without
// decimals, "###,###0.00" for two; never more decimals than the formatter writes.
QString PriceMask(int decimals);

// The currency's suffix by DOVIZ: " $" for 2, " €" for 3, " TL" for anything else.
QString CurrencySuffix(int doviz);

// A price row's text: price written by mask, followed by the currency's suffix.
QString FormatPrice(const QString& mask, int doviz, double price);

// Whole percent the campaign price lies below the sales price, rounded down (250 -> 200: 20); 0 when
// it does not lie below or the sales price is not positive.
int DiscountPercent(double salesPrice, double campaignPrice);

// The product as the screen shows it. Row captions are the headings', but a scale label's amount
// stands in row 0 under its own caption. campaignRow (1..5; 0 none) names the list price that is the
// shop's campaign price: when the card's is present and shows below its sales price, both rows show
// whatever their flags say and the view carries a discount. A barcode's own price and a scale label
// show none: the price they stand for is the one to pay.
ProductView MakeProductView(const QString& code, const ProductCard& card, const TFiyatBasGos& headings,
                            const QString& mask, std::size_t campaignRow = 0);

// What decides how a found product shows, apart from the product.
struct ViewRules {
    TFiyatBasGos headings;
    QString mask = QStringLiteral("###,###0.00");
    int decimals = 2; // a scale label's amount and a unit price are rounded to these
    std::size_t campaignRow = 0;
    bool unitPrices = false; // [Sorvelin] birimfiyat
};

// The caption of a unit price worked out from the name's quantity.
inline const QString kUnitPriceCaption = QStringLiteral("Birim fiyat");

// The product a scan found, as the screen shows it: DecideCard, ApplyScaleLabel for a label, then
// MakeProductView. With unitPrices, the main price (the campaign price under a discount, else the first
// price shown) per kilogram or litre of the quantity the name holds (QuantityInName) stands in unitPrice;
// not for a scale label, whose amount has its own, nor for a barcode's own price, which may be for
// another pack than the name describes.
ProductView MakeProductView(const QString& code, const FoundScan& found, const ViewRules& rules);

} // namespace sorvelin
