// SPDX-License-Identifier: MIT
// What the station's settings file says of prices: the decimals ([OndalikHane] fiyathanesi), and in the
// station's own [Sorvelin] section the captions and show flags that win over the shop's, which list
// price is the campaign price and whether unit prices show. The station and the settings dialog take the
// names and rules from here.
#pragma once

#include "core/Headings.h"
#include "core/SettingsSection.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace sorvelin {

inline const QString kDecimalsSection = QStringLiteral("OndalikHane");
inline const QString kDecimalsKey = QStringLiteral("fiyathanesi");
inline constexpr int kDefaultDecimals = 2;

inline const QString kHeadingsSection = QStringLiteral("Sorvelin");
// Which list price (1..5) is the shop's campaign price; empty or 0: none.
inline const QString kCampaignPriceKey = QStringLiteral("indirimfiyati");
inline constexpr std::size_t kLastListPrice = 5;
// E: a unit price (per kilogram or litre) beside the main price, from the quantity the product's name
// holds; empty: none.
inline const QString kUnitPriceKey = QStringLiteral("birimfiyat");

// "fiyatbaslik0".."fiyatbaslik5" and "fiyatgoster0".."fiyatgoster5": row 0 the sales price.
QString CaptionKey(std::size_t row);
QString ShownKey(std::size_t row);
// The caption a row has when neither the file nor the shop names it: "Satış Fiyatı", "Fiyatı1"...
QString BuiltInCaption(std::size_t row);

struct PriceSettings {
    int decimals = kDefaultDecimals; // never below 0; not a number reads as 0
    // 1..5, or 0 for none: also for a value that is not a whole number in 1..5, so a mistyped setting
    // leaves the station as it was.
    std::size_t campaignRow = 0;
    bool unitPrices = false;                   // decoded as CodeToBool does, H when empty
    std::array<QString, 6> captions;           // as written, trimmed; empty: the shop's
    std::array<std::optional<bool>, 6> shown;  // nothing when empty: the shop's
};

PriceSettings PriceSettingsFrom(const SectionValue& ondalikHane, const SectionValue& sorvelin);

// The shop's constants row: its captions (empty where none) and list prices' flags (row 0 has none).
struct ShopHeadings {
    std::array<QString, 6> captions;
    std::array<std::optional<bool>, 6> shown;
};

// The headings as the station shows them: the file's caption, else the shop's, else the built-in one; the
// file's flag, else the shop's, else shown.
TFiyatBasGos MergeHeadings(const PriceSettings& file, const ShopHeadings& shop);

} // namespace sorvelin
