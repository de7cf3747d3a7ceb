// SPDX-License-Identifier: MIT
// The six price captions and show flags: the station's settings file first, then the shop's
// constants row, then built-in captions (core/PriceSettings.h has the rule).
#pragma once

#include "core/Headings.h"
#include "core/PriceSettings.h"

#include <QString>

namespace sorvelin::db {
class Connection;
}

namespace sorvelin {

// The query LoadPriceHeadings runs, for preparing it ahead.
QString PriceHeadingsSql();

// The shop's constants row, read through connection (the firm database's). Throws sorvelin::Error when
// the query fails.
ShopHeadings ReadShopHeadings(db::Connection& connection);

// The headings by file's price settings over the shop's row. Throws as ReadShopHeadings does.
TFiyatBasGos LoadPriceHeadings(db::Connection& connection, const PriceSettings& file);

// The price settings of the settings file as it is now. Throws sorvelin::Error as ReadSetting does.
PriceSettings ReadPriceSettings();

} // namespace sorvelin

// LoadPriceHeadings with the settings file as it is now, into headings.
void LoadPriceHeadings(TFiyatBasGos& headings, sorvelin::db::Connection& connection);
