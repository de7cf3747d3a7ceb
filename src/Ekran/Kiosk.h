// SPDX-License-Identifier: MIT
// Kiosk mode's geometry: the window's design scaled as a whole to the screen. Qt scales every drawing
// by one factor, so type and lines stay sharp; the factor has to be known before the application is made.
#pragma once

#include <QMargins>
#include <QSize>

#include <optional>

namespace sorvelin::ekran {

// The window as designed, and the width its product view uses (rows of 633 from x = 10, and a margin).
inline constexpr QSize kDesignSize{1226, 679};
inline constexpr int kProductViewWidth = 660;

struct KioskLayout {
    double factor = 1;  // screen pixels per design pixel
    QSize logicalSize;  // the window in design pixels
    bool portrait = false;
    QMargins margins;   // around the design, centring it (landscape); none in portrait

    bool operator==(const KioskLayout&) const = default;
};

// Landscape (and square) screens: the largest factor at which the whole design fits, the design centred.
// Portrait screens: the product view fills the width and the rest of the height is the view's too, so
// the prices are larger than in the window on every portrait screen of 660 pixels' width and more.
KioskLayout KioskLayoutFor(QSize screen);

// The size of the X screen that DISPLAY names, asked of the X server; nothing without a display.
std::optional<QSize> XScreenSize();

// Sets the process's scale factor to layout.factor; only before the application is made.
void ApplyKioskScale(const KioskLayout& layout);

} // namespace sorvelin::ekran
