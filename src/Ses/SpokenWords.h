// SPDX-License-Identifier: MIT
// What the station says of what it shows: Turkish sentences built by pure functions from the same
// ProductView the screen renders. Numbers stay digits, grouped by "." ("1.234"): the Turkish voice
// reads them as words, where a decimal comma would be read out as "virgül" and "TL" letter by letter.
#pragma once

#include "core/ProductView.h"

#include <QString>
#include <QtGlobal>

namespace sorvelin::ses {

// A price with its currency, rounded as the screen writes it with `decimals` places; at most two are
// said, as kuruş or sent: "274 lira 90 kuruş", "1.234 lira", "90 kuruş", "12 avro 50 sent",
// "3 dolar 5 sent", "eksi 5 lira". The currency is the card's DOVIZ, as the screen's suffix takes it.
// Empty for a price that is not a number.
QString PriceWords(double price, int currency, int decimals);

// A scale label's weight: "756 gram", "1 kilo 250 gram", "2 kilo".
QString WeightWords(qint64 grams);

// The product: its name, then the main price as the screen shows it: the campaign price after
// "indirimli fiyat" under a discount, a scale label's weight and amount ("756 gram, 143 lira 56 kuruş"),
// else the first price shown; then the unit price where one shows ("kilosu 314 lira 14 kuruş",
// "litresi 40 lira"); a last known price is said as one ("son bilinen fiyat, 219 lira 90 kuruş").
// decimals is the price mask's (fiyathanesi).
QString ProductWords(const ProductView& product, int decimals);

// Said when a product is not found and the screen says so.
QString NotFoundWords();

} // namespace sorvelin::ses
