// SPDX-License-Identifier: MIT
// SIGTERM, SIGINT and SIGHUP end the station at whatever point it is, so a station being stopped closes
// its connections the ordinary way and exits 0: before its event loop runs, while a message box waits
// for OK, or while the loop runs.
#pragma once

#include <functional>
#include <thread>

class QCoreApplication;

namespace sorvelin {

// Takes the stop signals over; the first thing the entry does, so that no signal finds the process
// without its handler. A signal that comes before QuitOnStopSignals is acted on once that runs.
void InstallStopSignals();

// Ends the event loop on a stop signal, after beforeQuit (which closes what waits in a loop of its own,
// such as a message box).
void QuitOnStopSignals(QCoreApplication& app, std::function<void()> beforeQuit = {});

// True once a stop signal came: whatever would wait for someone (a box, the event loop) is not begun.
bool StopRequested() noexcept;

// Runs `action` on a thread of its own as soon as a stop signal comes (at once when one already came),
// while the window's thread may still be inside a call to the server: for cutting what that thread
// waits on, so that the event loop sees the stop within moments. One at a time; its thread ends with it.
class StopSignalWatcher {
public:
    explicit StopSignalWatcher(std::function<void()> action);
    ~StopSignalWatcher();
    StopSignalWatcher(const StopSignalWatcher&) = delete;
    StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

private:
    int signalled_[2] = {-1, -1}; // written by the signal handler
    int quit_[2] = {-1, -1};      // written by the destructor
    std::thread thread_;
};

} // namespace sorvelin
