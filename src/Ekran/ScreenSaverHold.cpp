// SPDX-License-Identifier: MIT
#include "Ekran/ScreenSaverHold.h"

#include "Ekran/IdleInhibitor.h"
#include "Ekran/ScreenSaverInhibitor.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>

namespace sorvelin::ekran {

namespace {
Q_LOGGING_CATEGORY(lcHold, "sorvelin.ekran", QtInfoMsg)
} // namespace

// The caller owns the hold and must keep it for as long as the screen is to stay lit:
// ScreenSaverInhibitor's destructor ends the X server's suspension. Null means nothing is held, so
// check before use.
std::unique_ptr<ScreenSaverHold> HoldScreenSaver(QWidget& window)
{
    const QString platform = QGuiApplication::platformName();
    std::unique_ptr<ScreenSaverHold> hold;
    QString why;
    if (platform == QLatin1String("wayland")) {
        // The platform window, whose surface the inhibitor follows through every show and hide.
        window.winId();
        // windowHandle() is null until winId() has made the native window, so the two calls must
        // stay in this order.
        hold = std::make_unique<IdleInhibitor>(*window.windowHandle());
        why = QStringLiteral("Wayland sunucusu boşta kalma engelini (zwp_idle_inhibit_manager_v1) sunmuyor");
    } else {
        // The constructor sends the suspend request and waits for the answer, so active() below
        // already reflects it.
        hold = std::make_unique<ScreenSaverInhibitor>();
        why = platform == QLatin1String("xcb")
                  ? QStringLiteral("X sunucusu ekran koruyucuyu askıya almıyor (MIT-SCREEN-SAVER 1.1)")
                  : QStringLiteral("“%1” platformunda ekran koruyucu yok").arg(platform);
    }
    if (hold->active())
        return hold;
    qCInfo(lcHold).noquote() << QStringLiteral("Ekran koruyucu durdurulamıyor: %1; ekran, sistemin kendi "
                                               "ayarlarıyla kararabilir")
                                    .arg(why);
    return nullptr;
}

} // namespace sorvelin::ekran
