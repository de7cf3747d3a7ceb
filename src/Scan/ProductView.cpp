// SPDX-License-Identifier: MIT
#include "Scan/ProductView.h"

#include "uSabitTanim/Formats.h"

#include <algorithm>
#include <cmath>

namespace sorvelin {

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

} // namespace sorvelin
