// SPDX-License-Identifier: MIT
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sorvelin {

namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// The write end of a StopSignalWatcher's pipe, -1 while there is none.
std::atomic<int> gWatcher{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

void onStopSignal(int) noexcept
{
    const int savedErrno = errno;
    gStopRequested.store(true);
    const char byte = 1;
    // Only async-signal-safe work here; the event loop, or the box's own, does the rest.
    [[maybe_unused]] const auto written = ::write(gPipe[1], &byte, 1);
    if (const int watcher = gWatcher.load(); watcher >= 0)
        [[maybe_unused]] const auto told = ::write(watcher, &byte, 1);
    errno = savedErrno;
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

StopSignalWatcher::StopSignalWatcher(std::function<void()> action)
{
    if (::pipe2(signalled_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(quit_, O_CLOEXEC) != 0)
        return;
    gWatcher.store(signalled_[1]);
    thread_ = std::thread([this, action = std::move(action)] {
        pollfd watched[2] = {{signalled_[0], POLLIN, 0}, {quit_[0], POLLIN, 0}};
        // A signal that came before the pipe was there is in the flag.
        while (!gStopRequested.load()) {
            if (::poll(watched, 2, -1) < 0 && errno != EINTR)
                return;
            if (watched[1].revents != 0)
                return;
        }
        action();
    });
}

StopSignalWatcher::~StopSignalWatcher()
{
    gWatcher.store(-1);
    if (thread_.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(quit_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : {signalled_[0], signalled_[1], quit_[0], quit_[1]})
        if (fd >= 0)
            ::close(fd);
}

} // namespace sorvelin
