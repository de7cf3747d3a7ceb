// SPDX-License-Identifier: MIT
#include "core/EkranSettings.h"

#include "core/Formats.h"


namespace sorvelin::ekran {

// Reads the screen section into EkranSettings and words the refusals for values that cannot be
// used. Each Parse function returns nothing for a bad value and leaves the choice of a fallback to
// its caller; EkranSettingsFrom puts in the defaults, while RotationProblem turns the same refusal
// into a message. The range texts are filled from the constants the parsers test, so the two stay
// in step.
std::optional<int> ParsePictureSeconds(const QString& text)
{
    bool ok = false;
    const int seconds = TrimControl(text).toInt(&ok, 10);
    if (!ok || seconds < kMinPictureSeconds || seconds > kMaxPictureSeconds)
        return std::nullopt;
    return seconds;
}

QString PictureSecondsRule()
{
    return QStringLiteral("Resim süresi %1 ile %2 saniye arasında bir tam sayı olmalı.")
        .arg(kMinPictureSeconds)
        .arg(kMaxPictureSeconds);
}

std::optional<int> ParseVolume(const QString& text)
{
    bool ok = false;
    const int volume = TrimControl(text).toInt(&ok, 10);
    // ok has to be tested as well as the range: a failed toInt returns 0, which is a valid volume.
    if (!ok || volume < 0 || volume > kMaxVolume)
        return std::nullopt;
    return volume;
}

QString VolumeRule()
{
    return QStringLiteral("Ses düzeyi 0 ile %1 arasında bir tam sayı olmalı.").arg(kMaxVolume);
}

std::optional<int> ParseRotation(const QString& text)
{
    const QString trimmed = TrimControl(text);
    for (const int degrees : kRotations) {
        // Compared as text, so "090" and "+90" are refused although they would parse as 90.
        if (trimmed == QString::number(degrees))
            return degrees;
    }
    return std::nullopt;
}

QString RotationProblem(const QString& written)
{
    const QString trimmed = TrimControl(written);
    // This tests whether a rotation was read, not its value, so "0" is no problem.
    if (trimmed.isEmpty() || ParseRotation(trimmed))
        return {};
    return QStringLiteral("Ekran döndürme değeri okunamadı: [Ekran] dondur=“%1”; yalnızca 0, 90, 180 "
                          "ya da 270 olabilir. Ekran döndürülmüyor.")
        .arg(trimmed);
}

EkranSettings EkranSettingsFrom(const SectionValue& value)
{
    const auto read = [&value](const QString& key) { return TrimControl(value(key)); };
    const QString no = QStringLiteral("H");
    EkranSettings s;
    s.tamEkran = CodeToBool(read(kTamEkranKey), no);
    s.resimKlasoru = read(kResimKlasoruKey);
    s.resimSuresi = ParsePictureSeconds(read(kResimSuresiKey)).value_or(kDefaultPictureSeconds);
    s.bulunamadi = CodeToBool(read(kBulunamadiKey), no);
    s.sesli = CodeToBool(read(kSesliKey), no);
    s.sesDuzeyi = ParseVolume(read(kSesDuzeyiKey)).value_or(kDefaultVolume);
    s.ekranKapali = read(kEkranKapaliKey);
    // The reason for a refusal is not kept here; the text in ekranKapali stays, and ReadDarkHours
    // gives the reason again from it.
    s.darkHours = ReadDarkHours(s.ekranKapali).hours;
    s.dondurYazilan = read(kDondurKey);
    s.dondur = ParseRotation(s.dondurYazilan).value_or(0);
    s.urunResimleri = read(kUrunResimleriKey);
    return s;
}

} // namespace sorvelin::ekran
