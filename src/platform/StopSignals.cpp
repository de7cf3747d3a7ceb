// SPDX-License-Identifier: MIT
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sorvelin {

namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onStopSignal(int) noexcept
{
    gStopRequested.store(true);
    const char byte = 1;
    // Only async-signal-safe work here; the event loop, or the box's own, does the rest.
    [[maybe_unused]] const auto written = ::write(gPipe[1], &byte, 1);
}

} // namespace

void InstallStopSignals()
{
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void QuitOnStopSignals(QCoreApplication& app, std::function<void()> beforeQuit)
{
    InstallStopSignals();
    if (gPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, &app);
    // Also run by a message box's loop before the event loop has begun, where quit() alone does
    // nothing: the box is closed, and the entry, seeing StopRequested(), never starts the loop.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [beforeQuit = std::move(beforeQuit)] {
        char buffer[16];
        while (::read(gPipe[0], buffer, sizeof buffer) > 0) {
        }
        gStopRequested.store(true);
        if (beforeQuit)
            beforeQuit();
        QCoreApplication::exit(0);
    });
}

bool StopRequested() noexcept
{
    return gStopRequested.load();
}

} // namespace sorvelin
