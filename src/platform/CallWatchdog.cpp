// SPDX-License-Identifier: MIT
#include "platform/CallWatchdog.h"

#include "platform/SocketGate.h"

#include <algorithm>
#include <utility>

namespace sorvelin::db::detail {

CallWatchdog::~CallWatchdog()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void CallWatchdog::arm(SocketGate& gate, std::chrono::milliseconds limit, bool callsFollow)
{
    std::lock_guard lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    gate_ = &gate;
    deadline_ = std::chrono::steady_clock::now() + limit;
    limit_ = limit;
    armed_ = true;
    callsFollow_ = callsFollow;
    aborted_ = false;
    ++arms_;
    if (deadline_ < nextLook_)
        wake_.notify_all();
}

bool CallWatchdog::disarm() noexcept
{
    std::lock_guard lock(mutex_);
    armed_ = false;
    gate_ = nullptr;
    return std::exchange(aborted_, false);
}

void CallWatchdog::run()
{
    // Looks without a call armed before sleeping until woken: enough for a station scanning now and then.
    constexpr int kIdleLooks = 12;
    constexpr auto kMaxIdleLook = std::chrono::seconds(5);
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    unsigned long long armsSeen = arms_;
    int idleLooks = 0;
    while (!stop_) {
        const Clock::time_point now = Clock::now();
        if (armed_ && now >= deadline_) {
            // Still under the lock: the caller cannot disarm meanwhile. The gate only shuts the socket
            // down; its descriptors are closed on the caller's thread once the call has returned.
            gate_->cut();
            armed_ = false;
            aborted_ = true;
            continue;
        }
        if (arms_ != armsSeen) {
            armsSeen = arms_;
            // After an attach nothing may follow for long (FIRMALAR.FDB is never queried): hundreds of
            // stations' watchdogs looking by themselves for a minute after each attach cost a chain's scans.
            idleLooks = callsFollow_ ? 0 : kIdleLooks;
        }
        if (armed_) {
            nextLook_ = deadline_;
        } else if (idleLooks < kIdleLooks) {
            // A call armed before this look is due is watched from here without a wake-up: its deadline
            // is at least one limit away, and this look comes sooner.
            ++idleLooks;
            nextLook_ = now + std::min<Clock::duration>(limit_, kMaxIdleLook);
        } else {
            nextLook_ = Clock::time_point::max();
        }
        if (nextLook_ == Clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, nextLook_);
    }
    nextLook_ = Clock::time_point::max();
}

} // namespace sorvelin::db::detail
