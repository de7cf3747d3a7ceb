// SPDX-License-Identifier: MIT
#include "Kilit/PinGuard.h"

#include "Izleme/Journal.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace sorvelin::kilit {

namespace {

// Two short lines; anything longer is not ours.
constexpr qint64 kMaxStateFileBytes = 256;

qint64 steadyMs()
{
    return static_cast<qint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

qint64 wallMs()
{
    return static_cast<qint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

struct Stored {
    int wrongTries = 0;
    std::optional<qint64> lockedUntilWall;
};

// "yanlis=<0..3>\n", and with 3 also "kilitbitis=<ms since the epoch>\n"; nothing else.
std::optional<Stored> parse(const QByteArray& bytes)
{
    Stored stored;
    bool sawTries = false;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        bool ok = false;
        if (key == "yanlis" && !sawTries) {
            stored.wrongTries = value.toInt(&ok);
            if (!ok || stored.wrongTries < 0 || stored.wrongTries > PinGuard::kMaxWrongTries)
                return std::nullopt;
            sawTries = true;
        } else if (key == "kilitbitis" && !stored.lockedUntilWall) {
            stored.lockedUntilWall = value.toLongLong(&ok);
            if (!ok || *stored.lockedUntilWall < 0)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    const bool full = stored.wrongTries == PinGuard::kMaxWrongTries;
    if (!sawTries || full != stored.lockedUntilWall.has_value())
        return std::nullopt;
    return stored;
}

} // namespace

PinGuard::PinGuard(Clock clock) : clock_(std::move(clock))
{
    // Steady, so setting the wall clock back cannot lengthen or cut a running lock-out.
    if (!clock_)
        clock_ = steadyMs;
}

PinGuard::PinGuard(QString stateFile, Clock clock, Clock wallClock)
    : PinGuard(std::move(clock))
{
    wallClock_ = wallClock ? std::move(wallClock) : Clock(wallMs);
    stateFile_ = std::move(stateFile);
    load();
    // Written at once: what was read (a lock-out cut to size, a damaged file's lock-out), and a proof that
    // the tries can be recorded. When they cannot (a read-only or full disk), a lock-out would be lost with
    // the next restart, which would then hand out fresh tries: fail closed, locked for the full time.
    if (const int error = write(); error != 0) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("Şifre deneme kaydı yazılamıyor: %1 (%2); denemeler kaydedilemediği için ayarlar "
                              "%3 saniye kilitli")
                   .arg(stateFile_, QString::fromLocal8Bit(std::strerror(error)))
                   .arg(kLockOutMs / 1000);
        wrongTries_ = kMaxWrongTries;
        lockedUntil_ = clock_() + kLockOutMs;
    }
}

void PinGuard::load()
{
    QFile file(stateFile_);
    if (!file.exists())
        return; // the first start, or the folder was emptied: nothing was counted
    std::optional<Stored> stored;
    if (QFileInfo(file).isFile() && file.size() <= kMaxStateFileBytes && file.open(QIODevice::ReadOnly))
        stored = parse(file.read(kMaxStateFileBytes + 1));
    if (!stored) {
        // Not the file this guard writes (it replaces it whole, so a crash leaves the old one): damage
        // or tampering. Fresh tries would reward either, a lock-out without end would shut staff out;
        // one ordinary lock-out from now is neither, and the file is written anew.
        qCWarning(lcSettings).noquote()
            << QStringLiteral("Şifre deneme kaydı okunamadı (%1); ayarlar %2 saniye kilitli")
                   .arg(stateFile_)
                   .arg(kLockOutMs / 1000);
        wrongTries_ = kMaxWrongTries;
        lockedUntil_ = clock_() + kLockOutMs;
        return;
    }
    if (stored->wrongTries < kMaxWrongTries) {
        wrongTries_ = stored->wrongTries;
        return;
    }
    // Never more than one lock-out from now: an end further off means the wall clock was set back, or
    // the value was planted.
    const qint64 storedLeft = *stored->lockedUntilWall - wallClock_();
    const qint64 left = std::clamp<qint64>(storedLeft, 0, kLockOutMs);
    if (left > 0) {
        wrongTries_ = kMaxWrongTries;
        lockedUntil_ = clock_() + left;
    }
    // Written back cut to size by the constructor, or every start would lock again until that far-off end.
}

int PinGuard::write() const
{
    QByteArray text = "yanlis=" + QByteArray::number(wrongTries_) + '\n';
    if (wrongTries_ >= kMaxWrongTries)
        text += "kilitbitis=" + QByteArray::number(wallClock_() + (lockedUntil_ - clock_())) + '\n';
    return fs::ReplaceFile(QFile::encodeName(stateFile_), text, 0600);
}

void PinGuard::save() const
{
    if (stateFile_.isEmpty())
        return;
    if (const int error = write())
        qCWarning(lcSettings).noquote() << QStringLiteral("Şifre deneme kaydı yazılamadı: %1 (%2)")
                                               .arg(stateFile_, QString::fromLocal8Bit(std::strerror(error)));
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
    save();
}

void PinGuard::recordRightTry()
{
    if (locked() || wrongTries_ == 0)
        return;
    wrongTries_ = 0;
    save();
}

} // namespace sorvelin::kilit
