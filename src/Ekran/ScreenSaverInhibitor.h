// SPDX-License-Identifier: MIT
// Keeps the X screen saver and DPMS blanking off while the station shows its window.
#pragma once

#include "Ekran/ScreenSaverHold.h"
#include "Ekran/XcbLink.h"

#include <QByteArray>

namespace sorvelin::ekran {

// While an object lives, the X server's screen saver and its DPMS power saving are suspended (the
// screen-saver extension's Suspend request: the X server stops the one timer that drives both). The
// object holds a connection of its own, so the server gives the screen back by itself should the
// station die; the destructor gives it back at once. Without an X display it does nothing.
class ScreenSaverInhibitor final : public ScreenSaverHold {
public:
    // The display of the application (xcb::ApplicationDisplay).
    ScreenSaverInhibitor();
    // The named display (":1"); nothing for an empty name.
    explicit ScreenSaverInhibitor(const QByteArray& displayName);
    ~ScreenSaverInhibitor() override;
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    // The server took the request: no display, no extension or a refused request leave it false.
    bool active() const override { return connection_ != nullptr; }

private:
    void suspend(const QByteArray& displayName);

    xcb::Connection connection_;
};

} // namespace sorvelin::ekran
