// SPDX-License-Identifier: MIT
#include "Ekran/ScreenSaverInhibitor.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace sorvelin::ekran {

// Qt's own connection would tie this object's life to the application's; a connection of our own
// needs no such care, and the server drops its suspension when that connection goes.
ScreenSaverInhibitor::ScreenSaverInhibitor()
{
    suspend(xcb::ApplicationDisplay());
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
    xcb::Connection c = xcb::ConnectWith(displayName, &xcb_screensaver_id);
    if (!c)
        return;
    // Suspend arrived in version 1.1 of the extension.
    const xcb::Reply<xcb_screensaver_query_version_reply_t> version(
        xcb_screensaver_query_version_reply(c.get(), xcb_screensaver_query_version(c.get(), 1, 1), nullptr));
    if (!version || version->server_major_version < 1 ||
        (version->server_major_version == 1 && version->server_minor_version < 1))
        return;
    const xcb::Reply<xcb_generic_error_t> error(
        xcb_request_check(c.get(), xcb_screensaver_suspend_checked(c.get(), 1)));
    if (error)
        return;
    connection_ = std::move(c);
}

} // namespace sorvelin::ekran
