// SPDX-License-Identifier: MIT
#include "DataModule/LabelLookup.h"

#include "Terazi/LabelMath.h"
#include "Terazi/ScaleLabel.h"
#include "uSabitTanim/Settings.h"

namespace sorvelin {

namespace {

constexpr double kKurusPerUnit = 100.0;

void ShowWeightLabel(ProductCard& card, qint64 grams, int decimals)
{
    card.birim = terazi::WeightText(grams, card.birim);
    card.grams = grams;
    card.firstCaption = kAmountCaption;
    // Without a unit price there is nothing to pay that the station could tell; "0,00" would mislead.
    card.shown[0] = PricePresent(card.unitPrice);
    card.price[0] = card.shown[0] ? terazi::LabelAmount(grams, card.unitPrice, decimals) : 0.0;
}

void ShowPriceLabel(ProductCard& card, qint64 kurus)
{
    if (PricePresent(card.unitPrice)) {
        if (const std::optional<qint64> grams = terazi::ImpliedGrams(kurus, card.unitPrice)) {
            card.birim = terazi::WeightText(*grams, card.birim);
            card.grams = grams;
        }
    }
    card.firstCaption = kAmountCaption;
    card.shown[0] = true;
    // Division by 100 rounds once, to the double nearest the printed amount, which the mask writes back.
    card.price[0] = static_cast<double>(kurus) / kKurusPerUnit;
}

} // namespace

std::optional<ProductCard> LookupScan(db::Connection& connection, const QString& key,
                                      const TFiyatBasGos& headings, const terazi::TeraziSettings& scales,
                                      int decimals)
{
    std::optional<ProductCard> card = LookupProduct(connection, key, headings);
    if (card)
        return card;
    // A second run of the one prepared statement, and only for a code that failed as it stands: every
    // other scan keeps its single round trip and its statement.
    const std::optional<terazi::ScaleLabel> label = terazi::ParseScaleLabel(key, scales);
    if (!label)
        return std::nullopt;
    card = LookupProduct(connection, label->lookupCode, headings);
    if (!card)
        return std::nullopt;
    card->pricedPer = TrimControl(card->birim);
    if (label->kind == terazi::LabelKind::Weight)
        ShowWeightLabel(*card, label->value, decimals);
    else
        ShowPriceLabel(*card, label->value);
    return card;
}

} // namespace sorvelin
