// SPDX-License-Identifier: MIT
// The shop-floor screen settings, section [Ekran] of dvayarlar.ini. An absent section leaves every
// feature off, so the station then behaves as it always did. The station's reader and the settings
// dialog's page both take the section's names, limits and rules from here (the PIN key's, from
// Kilit/PinHash.h).
#pragma once

#include <QString>

#include <optional>

namespace sorvelin::ekran {

inline const QString kEkranSection = QStringLiteral("Ekran");
inline const QString kTamEkranKey = QStringLiteral("tamekran");
inline const QString kResimKlasoruKey = QStringLiteral("resimklasoru");
inline const QString kResimSuresiKey = QStringLiteral("resimsuresi");
inline const QString kBulunamadiKey = QStringLiteral("bulunamadi");

// Seconds a campaign picture stays, and the range a setting may choose from.
inline constexpr int kDefaultPictureSeconds = 8;
inline constexpr int kMinPictureSeconds = 2;
inline constexpr int kMaxPictureSeconds = 600;

struct EkranSettings {
    bool tamEkran = false;                    // tamekran: full-screen kiosk window
    QString resimKlasoru;                     // resimklasoru: campaign pictures; empty = built-in picture
    int resimSuresi = kDefaultPictureSeconds; // resimsuresi: seconds per picture
    bool bulunamadi = false;                  // bulunamadi: a word on screen when a product is not found

    bool operator==(const EkranSettings&) const = default;
};

// A picture time as written: a whole number from kMinPictureSeconds to kMaxPictureSeconds, or nothing.
std::optional<int> ParsePictureSeconds(const QString& text);
// Why a picture time was refused, in Turkish.
QString PictureSecondsRule();

// Reads the section. Flags are yes/no codes with "H" as their default; a picture time that is not a
// whole number from kMinPictureSeconds to kMaxPictureSeconds takes kDefaultPictureSeconds.
EkranSettings ReadEkranSettings();

// The picture folder to list: a relative resimklasoru is taken from the executable's folder, where
// dvayarlar.ini lies too; empty stays empty.
QString CampaignFolderPath(const EkranSettings& settings);

} // namespace sorvelin::ekran
