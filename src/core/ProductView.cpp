// SPDX-License-Identifier: MIT
#include "core/ProductView.h"

#include "core/Formats.h"
#include "core/LabelMath.h"
#include "core/UnitPrice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvelin {

bool PricePresent(double price)
{
    static_assert(std::numeric_limits<long double>::digits >= 64, "extended precision expected");
    // 0.01L lies just below 0.01 and the double 0.01 just above it, so 0.01 itself counts.
    return static_cast<long double>(price) > 0.01L;
}

ProductCard DecideCard(const ProductRecord& record, const TFiyatBasGos& headings)
{
    ProductCard card;
    card.urunAdi = record.name;
    const bool ownUnit = record.barcodeType == QLatin1String("Y");
    card.birim = ownUnit ? record.barcodeUnit : record.cardUnit;
    // Any code but 2 and 3 is lira; clamping keeps a huge code from wrapping onto one of them.
    card.doviz = static_cast<int>(
        std::clamp<qint64>(record.currency, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (ownUnit && record.priceChoice != 6 && PricePresent(record.barcodePrice)) {
        card.ownPrice = true;
        card.shown[0] = true;
        card.price[0] = record.barcodePrice;
        card.unitPrice = record.barcodePrice;
        return card;
    }
    for (std::size_t i = 0; i < record.prices.size(); ++i) {
        const double price = record.prices[i];
        card.shown[i] = headings.Goster[i] && PricePresent(price);
        card.price[i] = card.shown[i] ? price : 0.0;
        card.cardPrice[i] = price;
    }
    card.unitPrice = record.prices[0];
    return card;
}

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

void ApplyScaleLabel(ProductCard& card, const terazi::ScaleLabel& label, int decimals)
{
    card.pricedPer = TrimControl(card.birim);
    if (label.kind == terazi::LabelKind::Weight)
        ShowWeightLabel(card, label.value, decimals);
    else
        ShowPriceLabel(card, label.value);
}

std::optional<FoundScan> FindScan(const QString& code, const terazi::TeraziSettings& scales, const FindRecord& find)
{
    if (std::optional<ProductRecord> record = find(code))
        return FoundScan{std::move(*record), std::nullopt};
    const std::optional<terazi::ScaleLabel> label = terazi::ParseScaleLabel(code, scales);
    if (!label)
        return std::nullopt;
    if (std::optional<ProductRecord> record = find(label->lookupCode))
        return FoundScan{std::move(*record), label};
    return std::nullopt;
}

QString PriceMask(int decimals)
{
    if (decimals <= 0)
        return QStringLiteral("###,###");
    // The formatter writes no more than kMaxMaskDecimals decimals, so a longer mask shows the same;
    // building one from a huge setting would only exhaust memory.
    return QStringLiteral("###,###0.") + QString(std::min(decimals, kMaxMaskDecimals), QLatin1Char('0'));
}

QString CurrencySuffix(int doviz)
{
    switch (doviz) {
    case 2:
        return QStringLiteral(" $");
    case 3:
        return QStringLiteral(" €");
    default:
        return QStringLiteral(" TL");
    }
}

QString FormatPrice(const QString& mask, int doviz, double price)
{
    return FormatNumberMask(mask + CurrencySuffix(doviz), price);
}

int DiscountPercent(double salesPrice, double campaignPrice)
{
    if (!(salesPrice > 0) || !(campaignPrice < salesPrice) || !std::isfinite(salesPrice) ||
        !std::isfinite(campaignPrice))
        return 0;
    // Prices are decimal figures held in binary: 50/250 may come out a hair under 20 %, so a hair is
    // forgiven before rounding down.
    const long double share = (static_cast<long double>(salesPrice) - campaignPrice) * 100.0L / salesPrice;
    return static_cast<int>(std::floor(share + 1e-9L));
}

namespace {

void showRow(PriceRow& row, const QString& mask, int doviz, double price)
{
    row.shown = true;
    row.value = price;
    row.text = FormatPrice(mask, doviz, price);
}

// A price per a unit of measure: "139,90 TL/KG" under its caption.
void showPerUnit(PriceRow& row, const QString& caption, const QString& mask, int doviz, double price,
                 const QString& perUnit)
{
    showRow(row, mask, doviz, price);
    row.caption = caption;
    row.perUnit = perUnit;
    row.text += perUnit;
}

} // namespace

ProductView MakeProductView(const QString& code, const ProductCard& card, const TFiyatBasGos& headings,
                            const QString& mask, std::size_t campaignRow)
{
    ProductView view;
    view.barcode = code;
    view.name = card.urunAdi;
    view.unit = card.birim;
    view.currency = card.doviz;
    view.grams = card.grams;
    view.amountInFirstRow = !card.firstCaption.isEmpty();
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        PriceRow& row = view.rows[i];
        row.caption = headings.Baslik[i];
        row.shown = card.shown[i];
        if (row.shown) {
            row.value = card.price[i];
            row.text = FormatPrice(mask, card.doviz, card.price[i]);
        }
    }
    if (view.amountInFirstRow)
        view.rows[0].caption = card.firstCaption;

    const bool labelRead = view.amountInFirstRow || card.grams.has_value();
    if (labelRead && !card.pricedPer.isEmpty()) {
        // Beside the amount to pay, a price per kilogram would read as a price of the item.
        for (std::size_t i = view.amountInFirstRow ? 1 : 0; i < view.rows.size(); ++i) {
            PriceRow& row = view.rows[i];
            if (!row.shown)
                continue;
            row.perUnit = u'/' + card.pricedPer;
            row.text += row.perUnit;
        }
        // The amount took the sales price's row; the price per kilogram that made it stays in sight.
        if (view.amountInFirstRow && PricePresent(card.unitPrice))
            showPerUnit(view.unitPrice, headings.Baslik[0], mask, card.doviz, card.unitPrice,
                        u'/' + card.pricedPer);
    }

    if (campaignRow >= 1 && campaignRow < view.rows.size() && !card.ownPrice && !labelRead) {
        const double sales = card.cardPrice[0];
        const double campaign = card.cardPrice[campaignRow];
        // Compared as shown: a difference the mask rounds away is no discount to a customer.
        if (PricePresent(campaign) && campaign < sales &&
            FormatPrice(mask, card.doviz, campaign) != FormatPrice(mask, card.doviz, sales)) {
            showRow(view.rows[0], mask, card.doviz, sales);
            showRow(view.rows[campaignRow], mask, card.doviz, campaign);
            Discount discount;
            discount.row = campaignRow;
            discount.percent = DiscountPercent(sales, campaign);
            if (discount.percent > 0)
                discount.percentText = QStringLiteral("%%1 indirim").arg(discount.percent);
            view.discount = discount;
        }
    }
    return view;
}

namespace {

void showUnitPrice(ProductView& view, const ProductCard& card, const ViewRules& rules)
{
    if (view.amountInFirstRow || card.ownPrice)
        return;
    const auto first =
        std::find_if(view.rows.begin(), view.rows.end(), [](const PriceRow& row) { return row.shown; });
    if (first == view.rows.end())
        return;
    const PriceRow& main = view.discount ? view.rows[view.mainRow()] : *first;
    const std::optional<NameQuantity> quantity = QuantityInName(view.name);
    if (!quantity)
        return;
    if (const std::optional<double> perUnit = PricePerQuantity(main.value, *quantity, rules.decimals))
        showPerUnit(view.unitPrice, kUnitPriceCaption, rules.mask, view.currency, *perUnit,
                    PerMeasure(quantity->measure));
}

} // namespace

ProductView MakeProductView(const QString& code, const FoundScan& found, const ViewRules& rules)
{
    ProductCard card = DecideCard(found.record, rules.headings);
    if (found.label)
        ApplyScaleLabel(card, *found.label, rules.decimals);
    ProductView view = MakeProductView(code, card, rules.headings, rules.mask, rules.campaignRow);
    if (rules.unitPrices)
        showUnitPrice(view, card, rules);
    view.cardId = found.record.cardId;
    return view;
}

} // namespace sorvelin
