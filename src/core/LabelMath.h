// SPDX-License-Identifier: MIT
// The amounts a scale label and a unit price stand for, computed on decimals so that the shown figure is
// the one a cashier would write by hand, never a binary neighbour of it.
#pragma once

#include "core/Formats.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace sorvelin::terazi {

// grams/1000 × unitPrice, rounded half away from zero at `decimals` places (clamped to 0..kMaxMaskDecimals,
// as the price mask is) on the exact decimal product, the unit price taken as its 15-significant-digit
// decimal form. Returns the double nearest that decimal, which FormatNumberMask writes back exactly. A
// NaN or infinite price is returned as it is, so the price display shows it as it would the price.
double LabelAmount(qint64 grams, double unitPrice, int decimals);

// The weight a price label implies: (kurus/100) / unitPrice kg in grams, rounded half away from zero.
// Nothing for a zero, NaN or infinite price, or when the grams do not fit in qint64.
std::optional<qint64> ImpliedGrams(qint64 kurus, double unitPrice);

// "0,756 KG": kilograms with three decimals and the record's decimal separator, a blank and the unit as
// given; no blank when the unit is empty.
QString WeightText(qint64 grams, const QString& unit, const TFormatSettings& fmt = FormatSettings());

} // namespace sorvelin::terazi

namespace sorvelin {

// price / (quantity × 10^-scale), rounded half away from zero at `decimals` places (clamped as the price
// mask is) on the exact decimal quotient, the price taken as its 15-significant-digit decimal form; the
// double nearest that decimal, as LabelAmount gives. Nothing for a price that is not above 0 or not a
// number, a quantity that is not above 0, a result that rounds to 0 or one too large to work out.
std::optional<double> DecimalQuotient(double price, qint64 quantity, int scale, int decimals);

} // namespace sorvelin
