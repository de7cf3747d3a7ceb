// SPDX-License-Identifier: MIT
// Keeps a Wayland compositor from blanking or locking the screen while the station's window shows,
// through the compositor's idle-inhibit protocol.
#pragma once

#include "Ekran/ScreenSaverHold.h"
#include "Ekran/WaylandLink.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace sorvelin::ekran {

// An inhibitor on the window's surface (zwp_idle_inhibit_manager_v1) whenever the window shows; Qt
// makes a new surface for each show, and the inhibitor follows it. The compositor honours it while the
// surface is visible, and drops it when the station's connection ends, should the station die.
class IdleInhibitor final : public QObject, public ScreenSaverHold {
public:
    // On Qt's own connection, or on the given one (tests). Nothing happens off Wayland.
    explicit IdleInhibitor(QWindow& window, wl_display* display = wayland::ApplicationDisplay());
    ~IdleInhibitor() override;

    // The compositor offers the protocol.
    bool active() const override { return manager_ != nullptr; }
    // An inhibitor stands on the window's surface now.
    bool inhibiting() const { return inhibitor_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void drop();

    QPointer<QWindow> window_;
    wayland::Link link_;
    zwp_idle_inhibit_manager_v1* manager_ = nullptr;
    zwp_idle_inhibitor_v1* inhibitor_ = nullptr;
    wl_surface* surface_ = nullptr;
    bool said_ = false;
};

} // namespace sorvelin::ekran
