// SPDX-License-Identifier: MIT
#include "core/PriceSettings.h"

#include "core/Formats.h"

#include <algorithm>

namespace sorvelin {

// Turns the station's price settings into typed values, then lays them over the shop's headings.
// CaptionKey and ShownKey name what PriceSettingsFrom reads for each row. A caption left empty or
// a flag left unset there is what lets MergeHeadings fall through to the shop's value, then to the
// built-in one.
QString CaptionKey(std::size_t row)
{
    return QStringLiteral("fiyatbaslik%1").arg(row);
}

QString ShownKey(std::size_t row)
{
    return QStringLiteral("fiyatgoster%1").arg(row);
}

QString BuiltInCaption(std::size_t row)
{
    return row == 0 ? QStringLiteral("Satış Fiyatı") : QStringLiteral("Fiyatı%1").arg(row);
}

PriceSettings PriceSettingsFrom(const SectionValue& ondalikHane, const SectionValue& sorvelin)
{
    PriceSettings s;
    s.decimals = std::max(IntValue(ondalikHane(kDecimalsKey), kDefaultDecimals, 0), 0);
    const int row = IntValue(sorvelin(kCampaignPriceKey), 0, 0);
    // The lower bound is tested first, so a negative row never reaches the unsigned cast; 6 lies
    // past kLastListPrice and gives 0.
    s.campaignRow = row >= 1 && static_cast<std::size_t>(row) <= kLastListPrice ? static_cast<std::size_t>(row) : 0;
    s.unitPrices = CodeToBool(TrimControl(sorvelin(kUnitPriceKey)), QStringLiteral("H"));
    for (std::size_t i = 0; i < s.captions.size(); ++i) {
        s.captions[i] = TrimControl(sorvelin(CaptionKey(i)));
        const QString shown = sorvelin(ShownKey(i));
        // A non-empty flag wins over the shop's, decoded as it stands.
        if (!TrimControl(shown).isEmpty())
            s.shown[i] = CodeToBool(shown, QStringLiteral("H"));
    }
    return s;
}

TFiyatBasGos MergeHeadings(const PriceSettings& file, const ShopHeadings& shop)
{
    TFiyatBasGos headings;
    for (std::size_t i = 0; i < headings.Baslik.size(); ++i) {
        QString caption = file.captions[i];
        if (caption.isEmpty())
            caption = shop.captions[i];
        if (caption.isEmpty())
            caption = BuiltInCaption(i);
        headings.Baslik[i] = caption;
        // An explicit false in the file still beats the shop's true; the row shows by default only
        // when both are unset.
        headings.Goster[i] = file.shown[i].value_or(shop.shown[i].value_or(true));
    }
    return headings;
}

} // namespace sorvelin
