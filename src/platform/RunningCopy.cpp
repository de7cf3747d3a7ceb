// SPDX-License-Identifier: MIT
#include "platform/RunningCopy.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace sorvelin::running {

namespace {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    // 4096 32-bit units is far more than a class or a title needs.
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr));
}

QByteArray propertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    auto reply = property(c, w, name, type);
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name)
{
    auto reply = property(c, w, name, XCB_ATOM_WINDOW);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

struct Atoms {
    xcb_atom_t utf8String, netWmName, clientLeader, netActiveWindow, netSupportingWmCheck;
};

bool matches(xcb_connection_t* c, const Atoms& a, xcb_window_t w, const QByteArray& windowClass,
             const QString& title)
{
    // WM_CLASS holds "instance\0class\0".
    const QList<QByteArray> parts = propertyBytes(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    if (parts.size() < 2 || parts.at(1) != windowClass)
        return false;
    const QByteArray name = propertyBytes(c, w, a.netWmName, a.utf8String);
    const QString text = name.isEmpty() ? QString::fromLatin1(propertyBytes(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                                        : QString::fromUtf8(name);
    return text == title;
}

// Top-level windows are the root's children, or one level below them where a window manager has
// wrapped each client in a frame.
std::optional<xcb_window_t> find(xcb_connection_t* c, const Atoms& a, xcb_window_t parent, int depth,
                                 const QByteArray& windowClass, const QString& title)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        if (matches(c, a, children[i], windowClass, title))
            return children[i];
    }
    if (depth > 0) {
        for (int i = 0; i < count; ++i) {
            if (auto found = find(c, a, children[i], depth - 1, windowClass, title))
                return found;
        }
    }
    return std::nullopt;
}

void activate(xcb_connection_t* c, const Atoms& a, xcb_window_t root, xcb_window_t w)
{
    if (windowProperty(c, root, a.netSupportingWmCheck)) {
        // Source 2 speaks for the user, so the manager de-iconifies and focuses without refusing.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = a.netActiveWindow;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_map_window(c, w);
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
}

} // namespace

bool ActivateRunningCopy(const QString& windowClass, const QString& title)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> c(xcb_connect(nullptr, &screenNumber));
    if (!c || xcb_connection_has_error(c.get()))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return false;
    const xcb_window_t root = it.data->root;

    const Atoms a{atom(c.get(), "UTF8_STRING"), atom(c.get(), "_NET_WM_NAME"), atom(c.get(), "WM_CLIENT_LEADER"),
                  atom(c.get(), "_NET_ACTIVE_WINDOW"), atom(c.get(), "_NET_SUPPORTING_WM_CHECK")};
    const auto found = find(c.get(), a, root, 1, windowClass.toUtf8(), title);
    if (!found)
        return false;
    // The owner stands for the application; a window without one is found but left alone.
    if (windowProperty(c.get(), *found, a.clientLeader))
        activate(c.get(), a, root, *found);
    return true;
}

} // namespace sorvelin::running
