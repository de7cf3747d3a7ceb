// SPDX-License-Identifier: MIT
// The settings PIN's wrong-try count and lock-out. It outlives the prompts, so closing and reopening a
// prompt does not buy new tries, and with a state file it outlives the station too, so a restart does not.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace sorvelin::kilit {

// The state file's name in the station's state folder (izleme::StateFolder()).
inline const QString kPinTriesFileName = QStringLiteral("sifre-denemeleri");

class PinGuard {
public:
    // Milliseconds; tests pass their own.
    using Clock = std::function<qint64()>;

    static constexpr int kMaxWrongTries = 3;
    static constexpr qint64 kLockOutMs = 30'000;

    // In memory only. An empty clock takes a monotonic one.
    explicit PinGuard(Clock clock = {});
    // Reads its count and lock-out from stateFile and writes them there at each change. wallClock gives
    // milliseconds since the epoch for the file (the monotonic clock starts again at each boot); empty:
    // the system's. A missing file is a clean start; a damaged one counts as a lock-out starting now
    // (see PinGuard.cpp), never as more. The file is written at once: when it cannot be, tries could not be
    // kept across a restart, and the guard starts locked out for the full time.
    PinGuard(QString stateFile, Clock clock, Clock wallClock);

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
    void load();
    // The state file written anew; 0, or the errno of the failure.
    int write() const;
    void save() const;

    Clock clock_;
    Clock wallClock_;
    QString stateFile_;
    int wrongTries_ = 0;
    qint64 lockedUntil_ = 0; // meaningful once wrongTries_ reaches kMaxWrongTries
};

} // namespace sorvelin::kilit
