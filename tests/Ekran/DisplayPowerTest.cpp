// SPDX-License-Identifier: MIT
// Where the monitor cannot be switched off, asking for it does nothing and says nothing: the station's
// black window is then all there is of the dark hours.
#include "Ekran/DisplayPower.h"
#include "support/LogCapture.h"
#include "support/OwnDisplay.h"

#include <gtest/gtest.h>

namespace {

using sorvelin::ekran::DisplayPower;

TEST(DisplayPowerTest, shouldStepAsideQuietlyWhereTheMonitorCannotSleep)
{
    sorvelin::test::OwnDisplay xvfb;
    ASSERT_FALSE(xvfb.name().isEmpty()) << "Xvfb did not start: " << xvfb.log().toStdString();
    const sorvelin::test::LogCapture log(QtInfoMsg);
    // No display named, a display nobody runs, an X server without DPMS.
    for (const QByteArray& display : {QByteArray(), QByteArrayLiteral(":65000"), xvfb.name()}) {
        SCOPED_TRACE(display.toStdString());
        DisplayPower power(display);
        EXPECT_FALSE(power.available());
        power.setAsleep(true);
        EXPECT_FALSE(power.asleep());
    }
    {
        // The tests run on the offscreen platform: even with a display at hand, the window is not on it.
        const sorvelin::test::DisplayVariable variable(xvfb.name());
        EXPECT_FALSE(DisplayPower().available());
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.text().toStdString();
}

} // namespace
