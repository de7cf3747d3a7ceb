// SPDX-License-Identifier: MIT
// Kiosk mode's scale and placement on the monitors shops have.
#include "Ekran/Kiosk.h"

#include <gtest/gtest.h>

#include <cmath>

using sorvelin::ekran::kDesignSize;
using sorvelin::ekran::KioskLayoutFor;
using sorvelin::ekran::kProductViewWidth;

namespace {

struct ScreenCase {
    const char* name;
    QSize screen;
    double factor;
    QSize logical;
    bool portrait;
    QMargins margins;
};

class KioskScaleTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(KioskScaleTest, shouldScaleTheDesignToTheLargestSizeThatFitsAndCentreIt)
{
    const ScreenCase& c = GetParam();
    const auto layout = KioskLayoutFor(c.screen);
    EXPECT_NEAR(layout.factor, c.factor, 5e-4);
    EXPECT_EQ(layout.logicalSize, c.logical);
    EXPECT_EQ(layout.portrait, c.portrait);
    EXPECT_EQ(layout.margins, c.margins);

    // Nothing of the window lies off the screen once scaled.
    EXPECT_LE(layout.logicalSize.width() * layout.factor, c.screen.width() + 1e-6);
    EXPECT_LE(layout.logicalSize.height() * layout.factor, c.screen.height() + 1e-6);
    if (layout.portrait) {
        // The product view across the whole width, its prices never smaller than in the window.
        EXPECT_EQ(layout.logicalSize.width(), kProductViewWidth);
        EXPECT_GE(layout.factor, 1.0);
    } else {
        // The whole design, centred: the margins take up exactly what the design leaves.
        EXPECT_EQ(layout.logicalSize.width() - layout.margins.left() - layout.margins.right(), kDesignSize.width());
        EXPECT_EQ(layout.logicalSize.height() - layout.margins.top() - layout.margins.bottom(),
                  kDesignSize.height());
        EXPECT_LE(std::abs(layout.margins.top() - layout.margins.bottom()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KioskScaleTest,
    ::testing::Values(
        ScreenCase{"window_1226x679", {1226, 679}, 1.0, {1226, 679}, false, {}},
        ScreenCase{"landscape_1366x768", {1366, 768}, 1366.0 / 1226, {1226, 689}, false, {0, 5, 0, 5}},
        // The prices about 1.6 times as tall as in the window.
        ScreenCase{"landscape_1920x1080", {1920, 1080}, 1920.0 / 1226, {1226, 689}, false, {0, 5, 0, 5}},
        ScreenCase{"portrait_1080x1920", {1080, 1920}, 1080.0 / 660, {660, 1173}, true, {}},
        // A 5:4 screen is limited by its width; the design sits between two bands.
        ScreenCase{"square_1280x1024", {1280, 1024}, 1280.0 / 1226, {1226, 980}, false, {0, 150, 0, 151}}),
    [](const ::testing::TestParamInfo<ScreenCase>& screen) { return std::string(screen.param.name); });

TEST(KioskScaleTest, shouldKeepTheDesignSizeForAScreenItCannotMeasure)
{
    for (const QSize screen : {QSize(), QSize(0, 1080), QSize(1920, -1)}) {
        const auto layout = KioskLayoutFor(screen);
        EXPECT_EQ(layout.factor, 1.0);
        EXPECT_EQ(layout.logicalSize, kDesignSize);
    }
}

} // namespace
