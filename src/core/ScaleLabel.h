// SPDX-License-Identifier: MIT
// Reading the EAN-13 a shop's scale prints: prefix, product number, weight in grams or price in kuruş,
// check digit (Turkey's form: 28 00123 00756 C is product 00123 weighing 0.756 kg).
#pragma once

#include "core/TeraziSettings.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace sorvelin::terazi {

// True for exactly 13 ASCII digits whose last is the EAN-13 check digit of the first twelve.
bool HasValidEan13CheckDigit(QStringView code);

enum class LabelKind { Weight, Price };

struct ScaleLabel {
    LabelKind kind = LabelKind::Weight;
    QString lookupCode;    // what to look for in the barcode table, as "arama" says
    QString prefix;        // "28"
    QString productNumber; // "00123", leading zeros kept
    qint64 value = 0;      // grams for a weight label, kuruş for a price label
};

// The label code (a scan, already trimmed) is, or nothing: only 13 ASCII digits with a valid check digit
// and a configured prefix are labels, and only while the settings are enabled. A prefix in both lists
// reads as a weight label.
std::optional<ScaleLabel> ParseScaleLabel(const QString& code, const TeraziSettings& settings);

} // namespace sorvelin::terazi
