// SPDX-License-Identifier: MIT
// The station's side of its systemd unit (Type=notify): READY=1 once the opening has ended, WATCHDOG=1
// from the event loop while the unit asks for a watchdog, STOPPING=1 when the loop ends. A station not
// started by systemd (no NOTIFY_SOCKET: by hand, by the desktop's autostart) sends nothing.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QCoreApplication;

namespace sorvelin {

class SystemdNotifier final : public QObject {
    Q_OBJECT
public:
    // Starts the watchdog pings when the unit asked for them (WATCHDOG_USEC) and sends STOPPING=1 when
    // app is about to leave its event loop. Lives as long as that loop runs.
    explicit SystemdNotifier(QCoreApplication& app);

    // READY=1 the first time; a later end of the opening (a retry that got through) sends nothing more.
    void ready();
    // How often WATCHDOG=1 goes out: half the unit's WatchdogSec, or zero when there is nothing to ping.
    std::chrono::milliseconds pingInterval() const;

private:
    void stopping();

    QTimer ping_;
    bool notifying_ = false;
    bool readySent_ = false;
};

// For a start that only brought a running copy to the front and now exits 0: systemd is told the start
// ended cleanly, where a Type=notify unit would otherwise count an exit before READY=1 as a failed start
// and restart it again and again.
void NotifyHandedOver();

} // namespace sorvelin
