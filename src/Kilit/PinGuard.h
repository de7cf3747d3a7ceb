// SPDX-License-Identifier: MIT
// The settings PIN's wrong-try count and lock-out. It outlives the prompts, so closing and reopening a
// prompt does not buy new tries.
#pragma once

#include <QtGlobal>
#include <functional>

namespace sorvelin::kilit {

class PinGuard {
public:
    // Milliseconds of a monotonic clock; tests pass their own.
    using Clock = std::function<qint64()>;

    static constexpr int kMaxWrongTries = 3;
    static constexpr qint64 kLockOutMs = 30'000;

    // An empty clock takes a monotonic one.
    explicit PinGuard(Clock clock = {});

    qint64 now() const { return clock_(); }
    // Milliseconds until tries are taken again; 0 when not locked.
    qint64 lockedForMs() const;
    bool locked() const { return lockedForMs() > 0; }
    // Tries left before the lock-out: 0 while locked, all of them again once it has run out.
    int triesLeft() const;

    // The try that reaches kMaxWrongTries starts the lock-out; a try while locked changes nothing.
    void recordWrongTry();
    void recordRightTry();

private:
    Clock clock_;
    int wrongTries_ = 0;
    qint64 lockedUntil_ = 0; // meaningful once wrongTries_ reaches kMaxWrongTries
};

} // namespace sorvelin::kilit
