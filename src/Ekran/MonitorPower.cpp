// SPDX-License-Identifier: MIT
#include "Ekran/MonitorPower.h"

#include "Ekran/DisplayPower.h"
#include "Ekran/OutputPower.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace sorvelin::ekran {

namespace {
Q_LOGGING_CATEGORY(lcMonitor, "sorvelin.ekran", QtInfoMsg)
} // namespace

// Builds the platform's control first and asks it afterwards: the constructor does the probing
// (OutputPower binds its manager there), so available() can answer at once. Null is an ordinary
// result that the caller must check for.
std::unique_ptr<MonitorPower> MakeMonitorPower()
{
    const QString platform = QGuiApplication::platformName();
    std::unique_ptr<MonitorPower> power;
    QString why;
    if (platform == QLatin1String("wayland")) {
        power = std::make_unique<OutputPower>();
        why = QStringLiteral("Wayland sunucusu çıkışların gücünü (zwlr_output_power_manager_v1) denetletmiyor");
    } else {
        power = std::make_unique<DisplayPower>();
        // On "xcb" the server or the monitor is named as the cause; a platform such as "offscreen"
        // gets DisplayPower too, and its name goes into the message through %1.
        why = platform == QLatin1String("xcb") ? QStringLiteral("X sunucusu ya da monitör DPMS bilmiyor")
                                                : QStringLiteral("“%1” platformunda monitör denetlenemiyor").arg(platform);
    }
    if (power->available())
        return power;
    qCInfo(lcMonitor).noquote() << QStringLiteral("Monitör uyutulamıyor: %1; karanlık saatlerde yalnız pencere "
                                                  "kararıyor")
                                       .arg(why);
    return nullptr;
}

} // namespace sorvelin::ekran
