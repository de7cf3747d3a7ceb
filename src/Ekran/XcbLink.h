// SPDX-License-Identifier: MIT
// A connection of the screen's own to the X server, for the requests Qt has no call for (the screen
// saver, display power). Its own, so what it asked of the server ends when it closes, even if the
// station dies.
#pragma once

#include <QByteArray>

#include <cstdlib>
#include <memory>

struct xcb_connection_t;
struct xcb_extension_t;

namespace sorvelin::ekran::xcb {

struct Disconnect {
    void operator()(xcb_connection_t* c) const noexcept;
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

struct FreeReply {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// The display the application's windows are on: empty when a QGuiApplication runs on a platform other
// than xcb (offscreen, wayland) or when DISPLAY is not set; otherwise the display DISPLAY names, the one
// Qt's xcb platform uses.
QByteArray ApplicationDisplay();

// A connection to the named display whose server has the extension; null for an empty name, a display
// that cannot be reached or a server without it.
Connection ConnectWith(const QByteArray& displayName, xcb_extension_t* extension);

} // namespace sorvelin::ekran::xcb
