// SPDX-License-Identifier: MIT
#include "Ekran/KioskScreen.h"

#include "Ekran/ScreenSaverInhibitor.h"

#include <QCloseEvent>
#include <QScreen>
#include <QWidget>

#include <utility>

namespace sorvelin::ekran {

KioskScreen::KioskScreen(QWidget& window, std::function<bool()> closeLocked, QObject* parent)
    : QObject(parent), window_(window), closeLocked_(std::move(closeLocked))
{
    window_.setWindowFlag(Qt::FramelessWindowHint);
    window_.setCursor(Qt::BlankCursor);
    window_.installEventFilter(this);
}

KioskScreen::~KioskScreen()
{
    window_.removeEventFilter(this);
}

void KioskScreen::show()
{
    // Held while the station runs; the X server gives the screen saver back should the station die.
    screenSaver_ = std::make_unique<ScreenSaverInhibitor>();
    // A window manager makes a full-screen window cover the screen; without one the window must ask.
    if (const QScreen* s = window_.screen())
        window_.setGeometry(s->geometry());
    window_.showFullScreen();
}

bool KioskScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A close from the window system (Alt+F4, the window menu, a close request) comes spontaneous; the
    // application quitting on a stop signal closes its windows itself, and that is let through.
    if (watched == &window_ && event->type() == QEvent::Close && event->spontaneous() && closeLocked_ &&
        closeLocked_()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sorvelin::ekran
