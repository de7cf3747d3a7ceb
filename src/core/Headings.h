// SPDX-License-Identifier: MIT
// The six price captions and whether each shows, as the settings and the shop's constants row decide.
#pragma once

#include <QString>
#include <array>

struct TFiyatBasGos {
    std::array<QString, 6> Baslik; // index 0 the sales price, 1..5 the list prices
    std::array<bool, 6> Goster{};
};
