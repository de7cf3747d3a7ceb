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
    QString text;     // the price by the mask with its currency's suffix; empty when not shown
    double value = 0; // the price itself; 0 when not shown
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

    bool operator==(const ProductView&) const = default;
};

// The number mask for prices of `decimals` decimals (the setting fiyathanesi): "###,###" without
// decimals, "###,###0.00" for two; never more decimals than the formatter writes.
QString PriceMask(int decimals);

// The currency's suffix by DOVIZ: " $" for 2, " €" for 3, " TL" for anything else.
QString CurrencySuffix(int doviz);

// A price row's text: price written by mask, followed by the currency's suffix.
QString FormatPrice(const QString& mask, int doviz, double price);

// The product as the screen shows it. Row captions are the headings', but a scale label's amount
// stands in row 0 under its own caption.
ProductView MakeProductView(const QString& code, const ProductCard& card, const TFiyatBasGos& headings,
                            const QString& mask);

} // namespace sorvelin
