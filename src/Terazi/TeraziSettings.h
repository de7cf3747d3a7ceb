// SPDX-License-Identifier: MIT
// The [Terazi] section of dvayarlar.ini: which EAN-13 prefixes the shop's scales print and how a label
// splits into product number and value. Without the section scale labels are off.
#pragma once

#include <QString>
#include <QStringList>

namespace sorvelin::terazi {

inline const QString kTeraziSection = QStringLiteral("Terazi");

// Which code names the product in the barcode table.
enum class Arama {
    Onekli, // prefix + product number, "2800123"
    Kod,    // product number alone, "00123"
};

struct TeraziSettings {
    // Valid two-digit prefixes in the order written, each once. A prefix in both lists is a weight label.
    QStringList agirlikOnekleri;
    QStringList tutarOnekleri;
    int urunKoduHane = 5;
    int degerHane = 5;
    Arama arama = Arama::Onekli;
    // Turkish notes on values that were ignored or replaced by their default, for the settings dialog.
    QStringList uyarilar;

    // At least one prefix, and digit counts that fill 13 digits with the prefix and the check digit.
    bool enabled() const;
    // Why labels are off, in Turkish; empty when they are on.
    QString disabledReason() const;
};

// Reads the section. A list entry that is not exactly two ASCII digits is ignored; a digit count that is
// not a number takes its default (5); an unknown "arama" takes "onekli". Each of these leaves a note.
// Digit counts must each be 1..9 and sum to 10, otherwise labels are off (see disabledReason).
TeraziSettings ReadTeraziSettings();

} // namespace sorvelin::terazi
