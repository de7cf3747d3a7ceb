// SPDX-License-Identifier: MIT
// The six price captions and show flags: the station's settings file first, then the shop's
// constants row, then built-in captions.
#pragma once

#include <QString>
#include <array>

namespace sorvelin::db {
class Connection;
}

struct TFiyatBasGos {
    std::array<QString, 6> Baslik; // index 0 the sales price, 1..5 the list prices
    std::array<bool, 6> Goster{};
};

// Overwrites all twelve entries of headings, reading the shop's row through connection (the firm
// database's). Throws sorvelin::Error when the query fails; the entries written before the failure stay.
void LoadPriceHeadings(TFiyatBasGos& headings, sorvelin::db::Connection& connection);
