// SPDX-License-Identifier: MIT
#include "Kilit/PinHash.h"

#include "core/EkranSettings.h"
#include "core/Error.h"
#include "uSabitTanim/Settings.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include <array>
#include <optional>

namespace sorvelin::kilit {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr qsizetype kSaltBytes = 16;
constexpr qsizetype kKeyBytes = 32;

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Only the exact text HashPin writes decodes: padded standard base64 that encodes back to itself.
std::optional<QByteArray> strictBase64(const QString& text, qsizetype expectedBytes)
{
    const QByteArray ascii = text.toLatin1();
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedBytes || decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return decoded.decoded;
}

// Plain decimal without sign, blanks or leading zeros, within the accepted range.
std::optional<int> strictIterations(const QString& text)
{
    if (text.isEmpty() || text.size() > 9 || text.front() == u'0')
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < kMinPinIterations || value > kMaxPinIterations)
        return std::nullopt;
    return value;
}

std::optional<ParsedHash> parse(const QString& stored)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return std::nullopt;
    const auto iterations = strictIterations(parts[1]);
    const auto salt = strictBase64(parts[2], kSaltBytes);
    const auto key = strictBase64(parts[3], kKeyBytes);
    if (!iterations || !salt || !key)
        return std::nullopt;
    return ParsedHash{*iterations, *salt, *key};
}

// Often enough that a stop is seen within a few milliseconds, rarely enough to cost nothing.
constexpr int kIterationsBetweenStopChecks = 4096;

// Every byte is looked at whatever the others hold, so the time taken tells nothing of where they differ.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference = static_cast<unsigned char>(
            difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    return difference == 0;
}

} // namespace

std::optional<QByteArray> DeriveKey(const QByteArray& password, const QByteArray& salt, int iterations,
                                    std::stop_token stop)
{
    if (iterations < 1)
        return std::nullopt;
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, password);
    // U1 = HMAC(password, salt || INT(1)); the key is U1 ^ U2 ^ ... with Ui = HMAC(password, Ui-1).
    hmac.addData(salt);
    hmac.addData(QByteArray("\0\0\0\1", 4));
    QByteArray u = hmac.result();
    QByteArray key = u;
    for (int i = 1; i < iterations; ++i) {
        if (i % kIterationsBetweenStopChecks == 0 && stop.stop_requested())
            return std::nullopt;
        hmac.reset();
        hmac.addData(u);
        u = hmac.result();
        // Through plain pointers: QByteArray's operator[] checks for sharing on every byte.
        char* k = key.data();
        const char* next = u.constData();
        for (qsizetype b = 0; b < key.size(); ++b)
            k[b] = static_cast<char>(k[b] ^ next[b]);
    }
    if (stop.stop_requested())
        return std::nullopt;
    return key;
}

bool IsValidPin(const QString& pin)
{
    if (pin.size() < kMinPinLength || pin.size() > kMaxPinLength)
        return false;
    // QChar::isDigit would also let through Arabic-Indic and full-width digits.
    for (const QChar c : pin) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString HashPin(const QString& pin)
{
    if (!IsValidPin(pin))
        throw Error(QStringLiteral("Şifre %1-%2 rakamdan oluşmalı.").arg(kMinPinLength).arg(kMaxPinLength));
    std::array<quint32, kSaltBytes / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), kSaltBytes);
    const QByteArray key = *DeriveKey(pin.toLatin1(), salt, kPinIterations);
    return kScheme + u'$' + QString::number(kPinIterations) + u'$' + QString::fromLatin1(salt.toBase64()) +
           u'$' + QString::fromLatin1(key.toBase64());
}

PinState StoredPinState(const QString& stored)
{
    if (stored.isEmpty())
        return PinState::NoPin;
    return parse(stored) ? PinState::Set : PinState::Unreadable;
}

PinCheck CheckPin(const QString& stored, const QString& typed, std::stop_token stop)
{
    if (!IsValidPin(typed))
        return PinCheck::Wrong;
    const auto parsed = parse(stored);
    if (!parsed)
        return PinCheck::Wrong;
    const auto key = DeriveKey(typed.toLatin1(), parsed->salt, parsed->iterations, std::move(stop));
    if (!key)
        return PinCheck::Stopped;
    return equalInConstantTime(*key, parsed->key) ? PinCheck::Right : PinCheck::Wrong;
}

QString ReadSettingsPinHash()
{
    return ReadSetting(kSettingsBaseName, ekran::kEkranSection, kAyarSifresiKey);
}

void WriteSettingsPinHash(const QString& hash)
{
    WriteSetting(kSettingsBaseName, ekran::kEkranSection, kAyarSifresiKey, hash);
}

} // namespace sorvelin::kilit
