// SPDX-License-Identifier: MIT
#include "platform/CallWatchdog.h"

#include "platform/FbHandles.h"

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

void CallWatchdog::arm(Firebird::IAttachment* attachment, std::chrono::milliseconds limit)
{
    std::lock_guard lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    attachment_ = attachment;
    deadline_ = std::chrono::steady_clock::now() + limit;
    armed_ = true;
    aborted_ = false;
    wake_.notify_all();
}

bool CallWatchdog::disarm() noexcept
{
    std::lock_guard lock(mutex_);
    armed_ = false;
    attachment_ = nullptr;
    return std::exchange(aborted_, false);
}

void CallWatchdog::run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < deadline_) {
            wake_.wait_until(lock, deadline_);
            continue;
        }
        // Still under the lock: the caller cannot disarm and drop the attachment meanwhile.
        fb::Status status = fb::NewStatus();
        Firebird::CheckStatusWrapper st(status.get());
        attachment_->cancelOperation(&st, fb_cancel_abort);
        armed_ = false;
        aborted_ = true;
    }
}

} // namespace sorvelin::db::detail
