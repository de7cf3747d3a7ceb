// SPDX-License-Identifier: MIT
// Puts the X display to sleep for the dark hours and wakes it, through the DPMS extension.
#pragma once

#include "Ekran/MonitorPower.h"
#include "Ekran/XcbLink.h"

#include <QByteArray>

namespace sorvelin::ekran {

// Asks the X server to switch the monitor off and on again. Where that cannot be done (no X display,
// offscreen, Wayland, a server without DPMS such as Xvfb, a monitor that cannot) it does nothing and says
// nothing: the black window alone keeps the screen dark. A server whose DPMS is off has it turned on only
// while the monitor sleeps, so the desktop's own power settings are as they were by day. The monitor is
// woken when the object goes; should the station die meanwhile, the next key (a scan) wakes it, as the
// X server does for any input.
class DisplayPower final : public MonitorPower {
public:
    // The named display (":1"), by default the application's; nothing for an empty name.
    explicit DisplayPower(const QByteArray& displayName = xcb::ApplicationDisplay());
    ~DisplayPower() override;
    DisplayPower(const DisplayPower&) = delete;
    DisplayPower& operator=(const DisplayPower&) = delete;

    // The server can switch the monitor off.
    bool available() const override { return connection_ != nullptr; }
    void setAsleep(bool asleep) override;
    bool asleep() const override { return asleep_; }

private:
    xcb::Connection connection_;
    bool asleep_ = false;
    bool enabledBySleep_ = false; // DPMS was off, and switched on for the sleep
};

} // namespace sorvelin::ekran
