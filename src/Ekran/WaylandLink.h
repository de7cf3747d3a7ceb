// SPDX-License-Identifier: MIT
// The compositor's protocols Qt has no call for (idle inhibit, output power), spoken over Qt's own
// connection on an event queue of the screen's own, so Qt's dispatching never sees their objects.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_output;
struct wl_proxy;
struct wl_registry;
struct wl_surface;
class QScreen;
class QWindow;

namespace sorvelin::ekran::wayland {

// Qt's connection to the compositor: null unless the application runs on Qt's wayland platform.
wl_display* ApplicationDisplay();
// The window's surface as it is now: null before it is shown, while hidden, or off wayland.
wl_surface* SurfaceOf(QWindow* window);
// The compositor's output behind a screen: null off wayland.
wl_output* OutputOf(QScreen* screen);

// Qt's connection with a queue of our own and the compositor's globals as read on it. Objects made
// through it live on that queue, and must be destroyed before it.
class Link {
public:
    explicit Link(wl_display* display = ApplicationDisplay());
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    struct Global {
        std::uint32_t name;
        QByteArray interface;
        std::uint32_t version;
    };

    bool connected() const { return registry_ != nullptr; }
    // The compositor's globals as last read: at the start, and at each roundtrip since.
    const std::vector<Global>& globals() const { return globals_; }
    // The first global of that interface, bound at no more than version (and no less than 1); null when
    // the compositor offers none.
    wl_proxy* bind(const wl_interface* interface, std::uint32_t version);
    // That global, as that interface.
    wl_proxy* bind(const Global& global, const wl_interface* interface, std::uint32_t version);
    // Sends what was asked and waits for the compositor to have answered it, answers dispatched; false
    // when the connection has failed.
    bool roundtrip();
    // Sends what was asked.
    void flush();

private:
    static void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry*, std::uint32_t name);

    std::vector<Global> globals_;
    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_display* wrapper_ = nullptr; // the display as a proxy on our queue
    wl_registry* registry_ = nullptr;
};

} // namespace sorvelin::ekran::wayland
