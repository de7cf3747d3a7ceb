// SPDX-License-Identifier: MIT
#include "Ekran/ScreenSaverInhibitor.h"

#include <QGuiApplication>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace sorvelin::ekran {

namespace {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

void ScreenSaverInhibitor::Disconnect::operator()(xcb_connection_t* c) const noexcept
{
    xcb_disconnect(c);
}

ScreenSaverInhibitor::ScreenSaverInhibitor()
{
    // Qt's own connection would tie this object's life to the application's; a connection of our own
    // needs no such care, and the server drops its suspension when that connection goes.
    if (QGuiApplication::instance() && QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    suspend(qgetenv("DISPLAY"));
}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QByteArray& displayName)
{
    suspend(displayName);
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (!connection_)
        return;
    // The server would resume on disconnect as well; saying so first keeps the order plain.
    xcb_screensaver_suspend(connection_.get(), 0);
    xcb_flush(connection_.get());
}

void ScreenSaverInhibitor::suspend(const QByteArray& displayName)
{
    if (displayName.isEmpty())
        return;
    std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(displayName.constData(), nullptr));
    if (!c || xcb_connection_has_error(c.get()))
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c.get(), &xcb_screensaver_id);
    if (!extension || !extension->present)
        return;
    // Suspend arrived in version 1.1 of the extension.
    const Reply<xcb_screensaver_query_version_reply_t> version(
        xcb_screensaver_query_version_reply(c.get(), xcb_screensaver_query_version(c.get(), 1, 1), nullptr));
    if (!version || version->server_major_version < 1 ||
        (version->server_major_version == 1 && version->server_minor_version < 1))
        return;
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(c.get(), xcb_screensaver_suspend_checked(c.get(), 1)));
    if (error)
        return;
    connection_ = std::move(c);
}

} // namespace sorvelin::ekran
