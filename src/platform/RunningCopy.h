// SPDX-License-Identifier: MIT
// Finding a running copy by its main window's class and title on the X display, and bringing it to
// the front.
#pragma once

#include <QString>

namespace sorvelin::running {

// Looks for a top-level window of any process whose WM_CLASS class is windowClass and whose title is
// exactly title. When found and it has an owner (its WM_CLIENT_LEADER), asks the window manager to
// restore and activate it, and returns true. Without a display nothing is found.
bool ActivateRunningCopy(const QString& windowClass, const QString& title);

} // namespace sorvelin::running
