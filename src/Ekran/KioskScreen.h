// SPDX-License-Identifier: MIT
// Kiosk mode around a window: frameless over the whole screen, no mouse pointer, the screen saver held
// off while it runs (X11's screen saver, or a Wayland compositor's idle inhibitor), and, while the
// settings are locked, no close from the window system. Under X11 the window also stays above the others
// on every workspace, comes back by itself when the window manager hides it (show the desktop, minimise,
// another workspace, an unmap), and takes the keyboard back from any other window that takes it. A
// Wayland client can do none of that: the compositor keeps a full-screen window in front (a kiosk
// compositor such as cage shows nothing else).
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>

class QWidget;

namespace sorvelin::ekran {

class ScreenSaverHold;

class KioskScreen : public QObject {
    Q_OBJECT
public:
    // How often the window is looked at; it is back within this and the window manager's answer.
    static constexpr int kKeepInFrontMs = 250;

    // window outlives the kiosk. closeLocked is asked at each close request.
    KioskScreen(QWidget& window, std::function<bool()> closeLocked, QObject* parent = nullptr);
    ~KioskScreen() override;

    // Shows the window over its whole screen.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct X11;
    void keepInFront();
    void keepOwnWindowsAbove();
    // Takes the keyboard back from a window that is not the station's.
    void keepKeyboard();

    QWidget& window_;
    std::function<bool()> closeLocked_;
    std::unique_ptr<ScreenSaverHold> screenSaver_; // null where the platform offers none
    std::unique_ptr<X11> x11_;
    QTimer keepTimer_;
    bool wasHidden_ = false;
    std::set<quint32> namedWindows_; // foreign windows the journal has named
};

} // namespace sorvelin::ekran
