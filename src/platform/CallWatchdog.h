// SPDX-License-Identifier: MIT
// Bounds every call to the server once attached. Internal to the data layer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sorvelin::db::detail {

class SocketGate;

// The caller arms it before a call and disarms it after; a call still running at its deadline has its
// gate cut from this watchdog's thread (the socket shut down, never closed), which makes the blocked call
// return at once with a lost link. Without this, a network that silently drops packets holds the caller,
// the window's thread, for as long as the kernel keeps the TCP connection: minutes.
// Arming does not wake the thread while it is due to look again before the new deadline: while calls
// come, it looks once per limit, not once per call, so a call does not pay for a second thread waking
// beside it (that doubled a chain's slowest scans). After a minute without calls it sleeps until the next.
class CallWatchdog {
public:
    CallWatchdog() = default;
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

    // callsFollow: more calls are likely soon (a query's), so the thread goes on looking by itself for a
    // while after this one; false for an attach, after which it sleeps until the next arm.
    void arm(SocketGate& gate, std::chrono::milliseconds limit, bool callsFollow = true);
    // True when the watched call was cut off.
    bool disarm() noexcept;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    SocketGate* gate_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    // When the thread looks next; max() while it sleeps until woken.
    std::chrono::steady_clock::time_point nextLook_ = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds limit_{0};
    unsigned long long arms_ = 0;
    bool armed_ = false;
    bool callsFollow_ = true;
    bool aborted_ = false;
    bool stop_ = false;
};

} // namespace sorvelin::db::detail
