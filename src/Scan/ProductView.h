// SPDX-License-Identifier: MIT
// What a found product looks like, apart from where it is drawn: every text, caption and formatted
// price the screen shows, made by pure functions from the card, the headings and the price mask.
#pragma once

#include "DataModule/ProductLookup.h"
#include "uSabitTanim/PriceHeadings.h"

#include <QString>
#include <array>
#include <optional>

namespace sorvelin {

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
    std::array<PriceRow, 6> rows;
    // A scale label: its weight, and row 0 holds the amount to pay.
    std::optional<qint64> grams;
    bool amountInFirstRow = false;
    std::optional<Discount> discount;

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

} // namespace sorvelin
