// SPDX-License-Identifier: MIT
#include "core/LabelMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace sorvelin {

namespace {

// 15 digits times any qint64 stays below 10^34, well inside 128 bits.
__extension__ typedef unsigned __int128 Wide;

constexpr int kMaxWidePower = 38; // 10^38 < 2^128
constexpr int kMaxDigits = 15;    // of a price's decimal form
constexpr int kQint64Digits = 19; // a qint64 is below 10^19
constexpr int kGramsPerKg = 3;    // decimal places from grams to kilograms

Wide Pow10(int n)
{
    Wide result = 1;
    for (int i = 0; i < n; ++i)
        result *= 10;
    return result;
}

Wide Magnitude(qint64 value)
{
    // Through unsigned so that the most negative value has a magnitude too.
    const auto bits = static_cast<quint64>(value);
    return value < 0 ? Wide(~bits) + 1 : Wide(bits);
}

Wide DigitsValue(const std::string& digits)
{
    Wide value = 0;
    for (const char d : digits)
        value = value * 10 + static_cast<unsigned>(d - '0');
    return value;
}

std::string ToText(Wide value)
{
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

// numerator / denominator, halves away from zero; the caller keeps the signs.
Wide DivideRounded(Wide numerator, Wide denominator)
{
    const Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    return remainder >= denominator - remainder ? quotient + 1 : quotient;
}

// The double nearest digits × 10^tenPower, the sign before it; from_chars, unlike strtod, ignores the C
// locale Qt sets.
double NearestDouble(std::string digits, int tenPower, bool negative)
{
    if (negative)
        digits.insert(digits.begin(), '-');
    digits += 'e' + std::to_string(tenPower);
    double result = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (parsed.ec == std::errc::result_out_of_range)
        return negative ? -HUGE_VAL : HUGE_VAL;
    return result;
}

} // namespace

namespace terazi {

double LabelAmount(qint64 grams, double unitPrice, int decimals)
{
    if (!std::isfinite(unitPrice))
        return unitPrice;
    decimals = std::clamp(decimals, 0, kMaxMaskDecimals);
    const DecimalDigits price = SignificantDigits(unitPrice);
    if (price.digits.empty() || grams == 0)
        return 0.0;

    // unitPrice = P × 10^(exponent - digits); the amount in units of 10^-decimals is
    // P × grams × 10^shift.
    const Wide product = DigitsValue(price.digits) * Magnitude(grams);
    const int shift = price.exponent - static_cast<int>(price.digits.size()) - kGramsPerKg + decimals;
    std::string text;
    int tenPower = -decimals;
    if (shift >= 0) {
        text = ToText(product);
        tenPower += shift;
    } else {
        // The product is below 10^34, so beyond 10^38 it rounds to nothing.
        const Wide rounded = -shift > kMaxWidePower ? 0 : DivideRounded(product, Pow10(-shift));
        if (rounded == 0)
            return 0.0;
        text = ToText(rounded);
    }
    return NearestDouble(std::move(text), tenPower, (unitPrice < 0) != (grams < 0));
}

std::optional<qint64> ImpliedGrams(qint64 kurus, double unitPrice)
{
    if (!std::isfinite(unitPrice))
        return std::nullopt;
    const DecimalDigits price = SignificantDigits(unitPrice);
    if (price.digits.empty())
        return std::nullopt;

    // grams = kurus × 10 / unitPrice = kurus × 10^(1 + digits - exponent) / P
    const Wide limit = static_cast<Wide>(std::numeric_limits<qint64>::max());
    const Wide magnitude = Magnitude(kurus);
    Wide denominator = DigitsValue(price.digits);
    const int shift = 1 + static_cast<int>(price.digits.size()) - price.exponent;
    Wide grams = 0;
    if (shift >= 0) {
        // Long division, one decimal at a time, so a tiny price cannot overflow the numerator.
        Wide quotient = magnitude / denominator;
        Wide remainder = magnitude % denominator;
        for (int i = 0; i < shift && quotient <= limit; ++i) {
            remainder *= 10;
            quotient = quotient * 10 + remainder / denominator;
            remainder %= denominator;
        }
        if (quotient > limit)
            return std::nullopt;
        grams = remainder >= denominator - remainder ? quotient + 1 : quotient;
    } else {
        // A qint64 is below 10^19, so against 10^23 or more it rounds to nothing.
        if (-shift > kMaxWidePower - kMaxDigits)
            return qint64{0};
        denominator *= Pow10(-shift);
        grams = DivideRounded(magnitude, denominator);
    }
    if (grams > limit)
        return std::nullopt;
    const auto value = static_cast<qint64>(grams);
    return (kurus < 0) != (unitPrice < 0) ? -value : value;
}

QString WeightText(qint64 grams, const QString& unit, const TFormatSettings& fmt)
{
    const Wide magnitude = Magnitude(grams);
    QString text = grams < 0 ? QStringLiteral("-") : QString();
    text += QString::fromStdString(ToText(magnitude / 1000)) + fmt.DecimalSeparator +
            QStringLiteral("%1").arg(static_cast<int>(magnitude % 1000), 3, 10, QLatin1Char('0'));
    if (!unit.isEmpty())
        text += u' ' + unit;
    return text;
}

} // namespace terazi

std::optional<double> DecimalQuotient(double price, qint64 quantity, int scale, int decimals)
{
    if (!std::isfinite(price) || !(price > 0) || quantity <= 0)
        return std::nullopt;
    decimals = std::clamp(decimals, 0, kMaxMaskDecimals);
    const DecimalDigits digits = SignificantDigits(price);
    const auto count = static_cast<int>(digits.digits.size());

    // price = P × 10^(exponent - count), so the quotient in units of 10^-decimals is
    // P × 10^shift / quantity.
    const int shift = digits.exponent - count + scale + decimals;
    Wide numerator = DigitsValue(digits.digits);
    Wide denominator = Magnitude(quantity);
    if (shift >= 0) {
        if (count + shift > kMaxWidePower)
            return std::nullopt;
        numerator *= Pow10(shift);
    } else {
        // Against a larger power the quotient rounds to nothing.
        if (-shift > kMaxWidePower - kQint64Digits)
            return std::nullopt;
        denominator *= Pow10(-shift);
    }
    const Wide rounded = DivideRounded(numerator, denominator);
    if (rounded == 0)
        return std::nullopt;
    return NearestDouble(ToText(rounded), -decimals, false);
}

} // namespace sorvelin
