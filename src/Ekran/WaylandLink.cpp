// SPDX-License-Identifier: MIT
#include "Ekran/WaylandLink.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>

namespace sorvelin::ekran::wayland {

namespace {

// Null while no application object exists, so Link's default argument can be evaluated even then
// and gives a link that does nothing.
QPlatformNativeInterface* nativeInterface()
{
    // Other platforms answer for resources of their own under the same names.
    if (QGuiApplication::instance() == nullptr || QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    return QGuiApplication::platformNativeInterface();
}

} // namespace

wl_display* ApplicationDisplay()
{
    QPlatformNativeInterface* native = nativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

wl_surface* SurfaceOf(QWindow* window)
{
    QPlatformNativeInterface* native = nativeInterface();
    if (native == nullptr || window == nullptr || window->handle() == nullptr)
        return nullptr;
    return static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
}

wl_output* OutputOf(QScreen* screen)
{
    QPlatformNativeInterface* native = nativeInterface();
    if (native == nullptr || screen == nullptr)
        return nullptr;
    return static_cast<wl_output*>(native->nativeResourceForScreen("output", screen));
}

// Each step needs the one before it. An early return leaves registry_ null, so connected() is
// false and both bind() calls give null.
Link::Link(wl_display* display) : display_(display)
{
    if (display_ == nullptr)
        return;
    queue_ = wl_display_create_queue(display_);
    wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (queue_ == nullptr || wrapper_ == nullptr)
        return;
    // The wrapper moves to our queue, Qt's display does not. The registry made from the wrapper,
    // and whatever is bound from the registry, inherit the queue at creation, so Qt's dispatching
    // cannot take their events before a listener is set.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
    registry_ = wl_display_get_registry(wrapper_);
    if (registry_ == nullptr)
        return;
    static const wl_registry_listener listener{&Link::onGlobal, &Link::onGlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    // The globals arrive during this roundtrip, so globals_ is filled by the time the constructor
    // returns.
    if (!roundtrip()) {
        wl_registry_destroy(registry_);
        registry_ = nullptr;
    }
}

// Proxies go before the queue they are attached to. display_ is left open: it was passed in and is
// not owned.
Link::~Link()
{
    if (registry_ != nullptr)
        wl_registry_destroy(registry_);
    if (wrapper_ != nullptr)
        wl_proxy_wrapper_destroy(wrapper_);
    if (queue_ != nullptr)
        wl_event_queue_destroy(queue_);
}

void Link::onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
{
    // The string lasts only for the callback, so QByteArray takes a copy.
    static_cast<Link*>(data)->globals_.push_back({name, QByteArray(interface), version});
}

void Link::onGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto& globals = static_cast<Link*>(data)->globals_;
    globals.erase(std::remove_if(globals.begin(), globals.end(), [name](const Global& g) { return g.name == name; }),
                  globals.end());
}

wl_proxy* Link::bind(const wl_interface* interface, std::uint32_t version)
{
    if (registry_ == nullptr)
        return nullptr;
    const auto found = std::find_if(globals_.begin(), globals_.end(),
                                    [interface](const Global& g) { return g.interface == interface->name; });
    return found == globals_.end() ? nullptr : bind(*found, interface, version);
}

wl_proxy* Link::bind(const Global& global, const wl_interface* interface, std::uint32_t version)
{
    if (registry_ == nullptr)
        return nullptr;
    // Asking for 3 gives 2 where the global offers 2, and 3 where it offers 4. Binding above the
    // offer is a protocol error, which would end the connection shared with Qt.
    const std::uint32_t asked = std::max<std::uint32_t>(1, std::min(version, global.version));
    return static_cast<wl_proxy*>(wl_registry_bind(registry_, global.name, interface, asked));
}

// Blocks, and can run onGlobal and onGlobalRemove meanwhile, so iterators and references into
// globals() must not be kept across a call.
bool Link::roundtrip()
{
    return display_ != nullptr && queue_ != nullptr && wl_display_roundtrip_queue(display_, queue_) >= 0;
}

void Link::flush()
{
    if (display_ != nullptr)
        wl_display_flush(display_);
}

} // namespace sorvelin::ekran::wayland
