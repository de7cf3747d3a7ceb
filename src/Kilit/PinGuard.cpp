// SPDX-License-Identifier: MIT
#include "Kilit/PinGuard.h"

#include <chrono>

namespace sorvelin::kilit {

PinGuard::PinGuard(Clock clock) : clock_(std::move(clock))
{
    if (!clock_) {
        // Steady, so setting the wall clock back cannot lengthen or cut a lock-out.
        clock_ = [] {
            return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
        };
    }
}

qint64 PinGuard::lockedForMs() const
{
    if (wrongTries_ < kMaxWrongTries)
        return 0;
    const qint64 now = clock_();
    return now < lockedUntil_ ? lockedUntil_ - now : 0;
}

int PinGuard::triesLeft() const
{
    if (wrongTries_ < kMaxWrongTries)
        return kMaxWrongTries - wrongTries_;
    return locked() ? 0 : kMaxWrongTries;
}

void PinGuard::recordWrongTry()
{
    if (wrongTries_ >= kMaxWrongTries) {
        if (locked())
            return;
        wrongTries_ = 0;
    }
    if (++wrongTries_ == kMaxWrongTries)
        lockedUntil_ = clock_() + kLockOutMs;
}

void PinGuard::recordRightTry()
{
    if (!locked())
        wrongTries_ = 0;
}

} // namespace sorvelin::kilit
