// SPDX-License-Identifier: MIT
// The settings PIN at rest: a salted, slow PBKDF2 hash in [Ekran] ayarsifresi, never the PIN itself.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>

namespace sorvelin::kilit {

// The key of the stored hash, in [Ekran] (ekran::kEkranSection).
inline const QString kAyarSifresiKey = QStringLiteral("ayarsifresi");

inline constexpr int kMinPinLength = 4;
inline constexpr int kMaxPinLength = 12;
// Iterations of new hashes. A stored hash below the floor or above the ceiling is refused: the floor
// keeps a weakened value from being planted, the ceiling keeps a planted value from freezing the
// station for minutes at every check.
inline constexpr int kPinIterations = 100'000;
inline constexpr int kMinPinIterations = 100'000;
inline constexpr int kMaxPinIterations = 10'000'000;

// 4 to 12 ASCII digits, nothing else.
bool IsValidPin(const QString& pin);

// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>" with a fresh 16-byte salt and a 32-byte key.
// Throws sorvelin::Error when the PIN is not valid.
QString HashPin(const QString& pin);

enum class PinState {
    NoPin,      // empty or absent: the settings are open
    Set,        // a well-formed hash
    Unreadable, // anything else: no access, never "no PIN"
};
PinState StoredPinState(const QString& stored);

// PBKDF2-HMAC-SHA256 with a 32-byte key (one block), as QPasswordDigestor derives it, but asking stop
// every few thousand iterations: nothing once a stop is requested. A check at the ceiling takes seconds,
// and a station being stopped must not wait for it.
std::optional<QByteArray> DeriveKey(const QByteArray& password, const QByteArray& salt, int iterations,
                                    std::stop_token stop = {});

enum class PinCheck { Right, Wrong, Stopped };

// Right only when stored is well formed and typed, a valid PIN, derives the same key (compared in
// constant time); Stopped when a stop was requested before the key was derived.
PinCheck CheckPin(const QString& stored, const QString& typed, std::stop_token stop);
inline bool CheckPin(const QString& stored, const QString& typed)
{
    return CheckPin(stored, typed, {}) == PinCheck::Right;
}

// The stored value of [Ekran] ayarsifresi in dvayarlar.ini, and its writer (an empty value clears it).
QString ReadSettingsPinHash();
void WriteSettingsPinHash(const QString& hash);

} // namespace sorvelin::kilit
