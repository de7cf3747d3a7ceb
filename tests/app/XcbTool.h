// SPDX-License-Identifier: MIT
// What the scripts' small X11 tools share: the one window they are called with, the display's connection,
// and the server's replies freed as xcb asks.
#pragma once

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sorvelin::test {

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XcbReply<T> own(T* reply)
{
    return XcbReply<T>(reply, &std::free);
}

// A tool's call, `tool WINDOW_ID`, on the display $DISPLAY names. A wrong call or no display is said on
// standard error, and failed() is then what the tool ends with: 2 for the call, 1 for the display.
class XcbTool {
public:
    XcbTool(int argc, char** argv)
    {
        if (argc != 2) {
            std::fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
            failed_ = 2;
            return;
        }
        window_ = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
        connection_ = xcb_connect(nullptr, &screenNumber_);
        if (xcb_connection_has_error(connection_) != 0) {
            std::fprintf(stderr, "no display\n");
            failed_ = 1;
        }
    }
    ~XcbTool() { xcb_disconnect(connection_); } // after a failed connect too, as xcb asks
    XcbTool(const XcbTool&) = delete;
    XcbTool& operator=(const XcbTool&) = delete;

    int failed() const { return failed_; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t window() const { return window_; }
    int screenNumber() const { return screenNumber_; }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    int screenNumber_ = 0;
    int failed_ = 0;
};

} // namespace sorvelin::test
