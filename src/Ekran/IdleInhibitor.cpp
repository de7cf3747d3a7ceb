// SPDX-License-Identifier: MIT
#include "Ekran/IdleInhibitor.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPlatformSurfaceEvent>

namespace sorvelin::ekran {

namespace {
Q_LOGGING_CATEGORY(lcIdle, "sorvelin.ekran", QtInfoMsg)
} // namespace

IdleInhibitor::IdleInhibitor(QWindow& window, wl_display* display) : window_(&window), link_(display)
{
    manager_ = reinterpret_cast<zwp_idle_inhibit_manager_v1*>(link_.bind(&zwp_idle_inhibit_manager_v1_interface, 1));
    if (manager_ == nullptr)
        return;
    window.installEventFilter(this);
    follow();
}

IdleInhibitor::~IdleInhibitor()
{
    if (window_)
        window_->removeEventFilter(this);
    drop();
    if (manager_ != nullptr)
        zwp_idle_inhibit_manager_v1_destroy(manager_);
    link_.flush();
}

bool IdleInhibitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Expose:
            follow();
            break;
        // Qt lets the surface go when the window hides, or when its platform window goes.
        case QEvent::Hide:
            drop();
            break;
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                drop();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void IdleInhibitor::follow()
{
    wl_surface* surface = window_ && window_->isVisible() ? wayland::SurfaceOf(window_) : nullptr;
    if (surface == surface_ && inhibitor_ != nullptr)
        return;
    drop();
    if (surface == nullptr)
        return;
    inhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(manager_, surface);
    surface_ = surface;
    link_.flush();
    if (!said_)
        qCInfo(lcIdle) << "Wayland sunucusundan ekranı açık tutması istendi (zwp_idle_inhibit_manager_v1)";
    said_ = true;
}

void IdleInhibitor::drop()
{
    if (inhibitor_ != nullptr) {
        zwp_idle_inhibitor_v1_destroy(inhibitor_);
        link_.flush();
    }
    inhibitor_ = nullptr;
    surface_ = nullptr;
}

} // namespace sorvelin::ekran
