// SPDX-License-Identifier: MIT
// The [Terazi] section of dvayarlar.ini: which EAN-13 prefixes the shop's scales print and how a label
// splits into product number and value. Without the section scale labels are off. The station's reader
// and the settings dialog's page both take the section's names, limits and rules from here; reading the
// file is the settings layer's business.
#pragma once

#include "core/SettingsSection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvelin::terazi {

inline const QString kTeraziSection = QStringLiteral("Terazi");
inline const QString kAgirlikOnekleriKey = QStringLiteral("agirlikonekleri");
inline const QString kTutarOnekleriKey = QStringLiteral("tutaronekleri");
inline const QString kUrunKoduHaneKey = QStringLiteral("urunkoduhane");
inline const QString kDegerHaneKey = QStringLiteral("degerhane");
inline const QString kAramaKey = QStringLiteral("arama");

// Digits of the product number and of the value: each 1..9, together kHaneTotal, since prefix, product
// number, value and check digit make up the 13 digits.
inline constexpr int kDefaultHane = 5;
inline constexpr int kMinHane = 1;
inline constexpr int kMaxHane = 9;
inline constexpr int kHaneTotal = 10;

// Which code names the product in the barcode table.
enum class Arama {
    Onekli, // prefix + product number, "2800123"
    Kod,    // product number alone, "00123"
};

// The value written for a choice: "onekli" or "kod".
QString AramaValue(Arama arama);
// "onekli" (or "önekli") and "kod" in any case; empty is "onekli"; anything else is not known.
std::optional<Arama> ParseArama(const QString& text);

// A prefix list as written, e.g. "28, 27,,2X".
struct PrefixList {
    QStringList prefixes; // the two-digit entries in the order written, each once
    QStringList wrong;    // entries that are not exactly two ASCII digits, in the order written
    QStringList notes;    // Turkish, one per entry ignored or doubtful, in the order written
};
// Blanks around entries and empty entries are dropped. key names the list in the notes.
PrefixList ParsePrefixes(const QString& key, const QString& text);

// Why a split of the 10 digits cannot be read, in Turkish (no leading capital, no full stop); empty when
// it can.
QString HaneProblem(int urunKoduHane, int degerHane);

struct TeraziSettings {
    // Valid two-digit prefixes in the order written, each once. A prefix in both lists is a weight label.
    QStringList agirlikOnekleri;
    QStringList tutarOnekleri;
    int urunKoduHane = kDefaultHane;
    int degerHane = kDefaultHane;
    Arama arama = Arama::Onekli;
    // Turkish notes on values that were ignored or replaced by their default, for the settings dialog.
    QStringList uyarilar;

    // At least one prefix, and digit counts that fill 13 digits with the prefix and the check digit.
    bool enabled() const;
    // Why labels are off, in Turkish; empty when they are on.
    QString disabledReason() const;
};

// What the station makes of the settings, in Turkish: labels on, or why off, then the notes, a line each.
QString StatusText(const TeraziSettings& settings);

// The section from its values as written (value(key) is empty for a key that is not there). A list
// entry that is not exactly two ASCII digits is ignored; a digit count that is not a number takes
// kDefaultHane; an unknown "arama" takes "onekli". Each of these leaves a note. Digit counts must each be
// kMinHane..kMaxHane and sum to kHaneTotal, otherwise labels are off (see disabledReason).
TeraziSettings TeraziSettingsFrom(const SectionValue& value);

} // namespace sorvelin::terazi
