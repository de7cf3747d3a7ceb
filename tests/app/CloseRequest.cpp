// SPDX-License-Identifier: MIT
// Asks a window to close as a window manager does for Alt+F4 or its window menu: a WM_DELETE_WINDOW
// message from the X server, so the tests need no window manager.
//   close_request WINDOW_ID
#include "XcbTool.h"

#include <xcb/xcb.h>

#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const auto reply = sorvelin::test::own(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

int main(int argc, char** argv)
{
    const sorvelin::test::XcbTool tool(argc, argv);
    if (tool.failed() != 0)
        return tool.failed();
    xcb_connection_t* connection = tool.connection();
    const xcb_window_t window = tool.window();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    return xcb_flush(connection) <= 0 ? 1 : 0;
}
