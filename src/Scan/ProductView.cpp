// SPDX-License-Identifier: MIT
#include "Scan/ProductView.h"

#include "uSabitTanim/Formats.h"

#include <algorithm>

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

ProductView MakeProductView(const QString& code, const ProductCard& card, const TFiyatBasGos& headings,
                            const QString& mask)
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
    return view;
}

} // namespace sorvelin
