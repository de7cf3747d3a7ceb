// SPDX-License-Identifier: MIT
// The six price captions and show flags: the station's settings file first, then the shop's
// constants row, then built-in captions.
#pragma once

#include "core/Headings.h"

#include <QString>
#include <cstddef>

namespace sorvelin::db {
class Connection;
}


// Overwrites all twelve entries of headings, reading the shop's row through connection (the firm
// database's). Throws sorvelin::Error when the query fails; the entries written before the failure stay.
void LoadPriceHeadings(TFiyatBasGos& headings, sorvelin::db::Connection& connection);

namespace sorvelin {

// The query LoadPriceHeadings runs, for preparing it ahead.
QString PriceHeadingsSql();

// The station's settings section of the price headings.
inline const QString kHeadingsSection = QStringLiteral("Sorvelin");
// Which list price (1..5) is the shop's campaign price; empty or 0: none.
inline const QString kCampaignPriceKey = QStringLiteral("indirimfiyati");
inline constexpr std::size_t kLastListPrice = 5;

// The campaign price's row, 1..5, or 0 for none: also for a value that is not a whole number in
// 1..5, so a mistyped setting leaves the station as it was. Throws sorvelin::Error as ReadSetting does.
std::size_t ReadCampaignRow();

} // namespace sorvelin
