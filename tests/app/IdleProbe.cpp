// SPDX-License-Identifier: MIT
// A window of its own on the Wayland compositor, held awake by the station's idle inhibitor, shown, hidden
// and shown again: Qt gives the second show a new surface, and the inhibitor must stand on that one. Prints
// "ready" once it does and stays until ended, for the script to ask the compositor.
//   QT_QPA_PLATFORM=wayland idle_probe
#include "Ekran/IdleInhibitor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("idle-probe"));
    window.resize(320, 200);
    window.winId();
    sorvelin::ekran::IdleInhibitor inhibitor(*window.windowHandle());
    if (!inhibitor.active()) {
        std::fputs("the compositor offers no idle inhibitor\n", stderr);
        return 2;
    }
    window.show();
    if (!waitFor([&] { return inhibitor.inhibiting(); })) {
        std::fputs("no inhibitor on the first surface\n", stderr);
        return 1;
    }
    window.hide();
    if (inhibitor.inhibiting()) {
        std::fputs("the inhibitor outlived the hidden window's surface\n", stderr);
        return 1;
    }
    window.show();
    if (!waitFor([&] { return inhibitor.inhibiting() && window.windowHandle()->isExposed(); })) {
        std::fputs("no inhibitor on the second surface\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
