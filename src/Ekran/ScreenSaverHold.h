// SPDX-License-Identifier: MIT
// The screen kept from blanking while the station shows its window, by what the window system offers:
// the X server's screen saver suspended, or the Wayland compositor's idle inhibitor on the window.
#pragma once

#include <memory>

class QWidget;

namespace sorvelin::ekran {

class ScreenSaverHold {
public:
    virtual ~ScreenSaverHold() = default;
    // The window system took the hold, or (Wayland) offers it for the window while the window shows.
    virtual bool active() const = 0;
};

// The hold for the platform the window is on: the screen-saver suspension on X11 (xcb), the idle
// inhibitor on Wayland. Where neither can be had, the journal says why, once, and nothing is held.
std::unique_ptr<ScreenSaverHold> HoldScreenSaver(QWidget& window);

} // namespace sorvelin::ekran
