// SPDX-License-Identifier: MIT
// The station's one question to the shop database per scan: the barcode row and its product card in
// one statement, turned into what the window shows. The window and the benchmark both call this.
#pragma once

#include "uSabitTanim/PriceHeadings.h"

#include <QString>
#include <array>
#include <optional>

namespace sorvelin {
namespace db {
class Connection;
}

// A found product as the window shows it; prices are still numbers, the window formats them.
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

// The statement behind LookupProduct; the data module prepares it whenever Connection1 attaches.
const QString& LookupSql();

// A price counts from 0.01 on: compared in extended precision against 0.01 rounded to it.
bool PricePresent(double price);

// Looks up key (the trimmed scan) on connection and decides what to show with headings' flags.
// Nothing when the barcode, or the card of the first barcode row, is not there, or when the code is
// longer than the barcode column holds. Throws sorvelin::Error on a database failure.
std::optional<ProductCard> LookupProduct(db::Connection& connection, const QString& key,
                                         const TFiyatBasGos& headings);

} // namespace sorvelin
