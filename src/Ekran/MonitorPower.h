// SPDX-License-Identifier: MIT
// The monitor put to sleep for the dark hours and woken, by what the window system offers: X11's DPMS,
// or a Wayland compositor's output power control.
#pragma once

#include <memory>

namespace sorvelin::ekran {

class MonitorPower {
public:
    virtual ~MonitorPower() = default;
    // The monitor can be switched off.
    virtual bool available() const = 0;
    // Off (true) or on; nothing when not available or already so.
    virtual void setAsleep(bool asleep) = 0;
    virtual bool asleep() const = 0;
};

// The control for the application's platform: DPMS on X11 (xcb), the output power control on Wayland.
// Where neither can be had, the journal says why, once, and there is none: the black window alone keeps
// the screen dark.
std::unique_ptr<MonitorPower> MakeMonitorPower();

} // namespace sorvelin::ekran
