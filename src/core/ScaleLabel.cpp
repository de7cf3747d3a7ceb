// SPDX-License-Identifier: MIT
#include "core/ScaleLabel.h"

namespace sorvelin::terazi {

namespace {

constexpr qsizetype kEan13Length = 13;
constexpr qsizetype kPrefixLength = 2;

int DigitAt(QStringView code, qsizetype i)
{
    return code.at(i).unicode() - u'0';
}

} // namespace

bool HasValidEan13CheckDigit(QStringView code)
{
    if (code.size() != kEan13Length)
        return false;
    for (const QChar c : code) {
        // Not isDigit(): Arabic-Indic and full-width digits are no barcode.
        if (c < u'0' || c > u'9')
            return false;
    }
    int sum = 0;
    for (qsizetype i = 0; i < kEan13Length - 1; ++i)
        sum += DigitAt(code, i) * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10 == DigitAt(code, kEan13Length - 1);
}

std::optional<ScaleLabel> ParseScaleLabel(const QString& code, const TeraziSettings& settings)
{
    if (!settings.enabled())
        return std::nullopt;
    if (!HasValidEan13CheckDigit(code))
        return std::nullopt;

    ScaleLabel label;
    label.prefix = code.left(kPrefixLength);
    // Weight first: a prefix listed twice is most likely a weight label left in the price list.
    if (settings.agirlikOnekleri.contains(label.prefix))
        label.kind = LabelKind::Weight;
    else if (settings.tutarOnekleri.contains(label.prefix))
        label.kind = LabelKind::Price;
    else
        return std::nullopt;

    label.productNumber = code.mid(kPrefixLength, settings.urunKoduHane);
    label.value = code.mid(kPrefixLength + settings.urunKoduHane, settings.degerHane).toLongLong();
    label.lookupCode =
        settings.arama == Arama::Onekli ? label.prefix + label.productNumber : label.productNumber;
    return label;
}

} // namespace sorvelin::terazi
