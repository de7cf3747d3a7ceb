// SPDX-License-Identifier: MIT
#include "platform/SystemdNotify.h"

#include <QCoreApplication>

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace sorvelin {

namespace {

bool notifySocketSet()
{
    return qEnvironmentVariableIsSet("NOTIFY_SOCKET");
}

// A message that cannot go is dropped: the station works on, and systemd judges it by what arrives.
void send(const char* state)
{
    (void)sd_notify(0, state);
}

} // namespace

SystemdNotifier::SystemdNotifier(QCoreApplication& app) : notifying_(notifySocketSet())
{
    QObject::connect(&app, &QCoreApplication::aboutToQuit, this, &SystemdNotifier::stopping);
    if (!notifying_)
        return;
    // sd_watchdog_enabled also checks WATCHDOG_PID, so a child process that inherited the variables
    // does not ping in the station's name.
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    // The timer runs on the event loop's thread: a window stuck in a handler stops the pings, and
    // systemd restarts the station. Half the interval leaves room for one late tick.
    const auto interval =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec)) / 2;
    ping_.setInterval(std::max(interval, std::chrono::milliseconds(1)));
    QObject::connect(&ping_, &QTimer::timeout, this, [] { send("WATCHDOG=1"); });
    ping_.start();
}

void SystemdNotifier::ready()
{
    if (readySent_ || !notifying_)
        return;
    readySent_ = true;
    send("READY=1");
}

std::chrono::milliseconds SystemdNotifier::pingInterval() const
{
    return ping_.isActive() ? ping_.intervalAsDuration() : std::chrono::milliseconds(0);
}

void SystemdNotifier::stopping()
{
    ping_.stop();
    if (notifying_)
        send("STOPPING=1");
}

void NotifyHandedOver()
{
    if (!notifySocketSet())
        return;
    send("READY=1");
    send("STOPPING=1");
}

} // namespace sorvelin

#include "moc_SystemdNotify.cpp"
