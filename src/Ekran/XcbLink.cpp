// SPDX-License-Identifier: MIT
#include "Ekran/XcbLink.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace sorvelin::ekran::xcb {

// Picks the display and opens a private X connection to it, handed out only when the server has
// the extension; this deleter closes it on failure too.
void Disconnect::operator()(xcb_connection_t* c) const noexcept
{
    xcb_disconnect(c);
}

QByteArray ApplicationDisplay()
{
    if (QGuiApplication::instance() && QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return qgetenv("DISPLAY");
}

Connection ConnectWith(const QByteArray& displayName, xcb_extension_t* extension)
{
    if (displayName.isEmpty())
        return nullptr;
    Connection c(xcb_connect(displayName.constData(), nullptr));
    // xcb_connect reports failure through a connection object in an error state, not through null,
    // and that object must be disconnected as well.
    if (!c || xcb_connection_has_error(c.get()))
        return nullptr;
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(c.get(), extension);
    if (!present || !present->present)
        return nullptr;
    return c;
}

} // namespace sorvelin::ekran::xcb
