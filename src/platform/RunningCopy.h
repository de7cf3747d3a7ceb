// SPDX-License-Identifier: MIT
// Finding a running copy by its main window's class and title on the X display, and bringing it to
// the front. Under Wayland no client sees another's windows: there a copy answers for its window on a
// socket in the user's runtime folder, one for each compositor.
#pragma once

#include "platform/UniqueFd.h"

#include <QString>

#include <memory>

class QSocketNotifier;
class QWidget;

namespace sorvelin::running {

// Asks a copy on the Wayland compositor of WAYLAND_DISPLAY (unless an X11 session names none) whether its
// window still carries its start-up title (and to come to the front if so), then looks on the X display for a top-level window of any
// process whose WM_CLASS class is windowClass and whose title is exactly title. When found and it has an
// owner (its WM_CLIENT_LEADER), asks the window manager to restore and activate it. True when either found
// a copy. Without a display nothing is found.
bool ActivateRunningCopy(const QString& windowClass, const QString& title);

// Where the copies on this user's Wayland compositor (WAYLAND_DISPLAY, by its socket's name) answer:
// empty without XDG_RUNTIME_DIR.
QString WaylandAnswerPath();

// The answer of a copy whose window is on Wayland, while it lives: a start that asks while window still
// carries startTitle is told so, and window is asked to the front; later starts are told no. Listens only
// where the application runs on Qt's wayland platform, in a runtime folder of the user's own (0700), and
// only when no other copy answers there already.
class WaylandAnswer final {
public:
    WaylandAnswer(QWidget& window, QString startTitle, QString path = WaylandAnswerPath());
    ~WaylandAnswer();
    WaylandAnswer(const WaylandAnswer&) = delete;
    WaylandAnswer& operator=(const WaylandAnswer&) = delete;

private:
    void answer();

    QWidget& window_;
    QString startTitle_;
    QString path_;
    UniqueFd listener_;
    unsigned long inode_ = 0; // of the socket file bound, which only its own copy removes
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace sorvelin::running
