// SPDX-License-Identifier: MIT
// The shop-floor screen settings, section [Ekran] of dvayarlar.ini. An absent section leaves every
// feature off, so the station then behaves as it always did. The station's reader and the settings
// dialog's page both take the section's names, limits and rules from here (the PIN key's, from
// Kilit/PinHash.h).
#pragma once

#include "core/DarkHours.h"
#include "core/SettingsSection.h"

#include <QString>

#include <optional>

namespace sorvelin::ekran {

inline const QString kEkranSection = QStringLiteral("Ekran");
inline const QString kTamEkranKey = QStringLiteral("tamekran");
inline const QString kResimKlasoruKey = QStringLiteral("resimklasoru");
inline const QString kResimSuresiKey = QStringLiteral("resimsuresi");
inline const QString kBulunamadiKey = QStringLiteral("bulunamadi");
inline const QString kSesliKey = QStringLiteral("sesli");
inline const QString kSesDuzeyiKey = QStringLiteral("sesduzeyi");
inline const QString kEkranKapaliKey = QStringLiteral("ekrankapali");
inline const QString kDondurKey = QStringLiteral("dondur");
inline const QString kUrunResimleriKey = QStringLiteral("urunresimleri");

// Seconds a campaign picture stays, and the range a setting may choose from.
inline constexpr int kDefaultPictureSeconds = 8;
inline constexpr int kMinPictureSeconds = 2;
inline constexpr int kMaxPictureSeconds = 600;

// The quarter turns the picture may be given, in degrees clockwise, for a screen mounted on its side or
// upside down; the kiosk compositor turns it (the unit's launcher asks the station: --dondur).
inline constexpr int kRotations[] = {0, 90, 180, 270};

// The speech volume, 0-100, and its default.
inline constexpr int kDefaultVolume = 80;
inline constexpr int kMaxVolume = 100;

struct EkranSettings {
    bool tamEkran = false;                    // tamekran: full-screen kiosk window
    QString resimKlasoru;                     // resimklasoru: campaign pictures; empty = built-in picture
    int resimSuresi = kDefaultPictureSeconds; // resimsuresi: seconds per picture
    bool bulunamadi = false;                  // bulunamadi: a word on screen when a product is not found
    bool sesli = false;                       // sesli: what is shown is also said aloud
    int sesDuzeyi = kDefaultVolume;           // sesduzeyi: the speech volume, 0-100
    QString ekranKapali;                      // ekrankapali as written, for the page to show and refuse
    DarkHours darkHours;                      // ekrankapali read: none when empty or unreadable
    QString dondurYazilan;                    // dondur as written, for the journal line that refuses it
    int dondur = 0;                           // dondur read: one of kRotations, 0 when empty or unreadable
    QString urunResimleri;                    // urunresimleri: the products' pictures; empty = none shown

    bool operator==(const EkranSettings&) const = default;
};

// A picture time as written: a whole number from kMinPictureSeconds to kMaxPictureSeconds, or nothing.
std::optional<int> ParsePictureSeconds(const QString& text);
// Why a picture time was refused, in Turkish.
QString PictureSecondsRule();

// A volume as written: a whole number from 0 to kMaxVolume, or nothing.
std::optional<int> ParseVolume(const QString& text);
// Why a volume was refused, in Turkish.
QString VolumeRule();

// A rotation as written: exactly one of kRotations (blanks around it aside), or nothing.
std::optional<int> ParseRotation(const QString& text);
// Why a rotation as written is not used, in Turkish, for the journal; empty for a usable or empty value.
QString RotationProblem(const QString& written);

// The section from its values as written. Flags are yes/no codes with "H" as their default; a picture
// time that is not a whole number from kMinPictureSeconds to kMaxPictureSeconds takes
// kDefaultPictureSeconds, a volume that is not one from 0 to kMaxVolume kDefaultVolume, dark hours that
// cannot be read none, a rotation that is not one of kRotations 0.
EkranSettings EkranSettingsFrom(const SectionValue& value);


} // namespace sorvelin::ekran
