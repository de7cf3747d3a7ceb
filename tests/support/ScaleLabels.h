// SPDX-License-Identifier: MIT
// Scale labels for tests: a code with its check digit, and the scales of a shop that prints weight
// labels under 28 and price labels under 29.
#pragma once

#include "core/TeraziSettings.h"

#include <QString>
#include <QStringList>

namespace sorvelin::test {

// Twelve digits and their EAN-13 check digit.
inline QString Ean13(const char* twelve)
{
    const QString code = QLatin1String(twelve);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (code.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return code + QString::number((10 - sum % 10) % 10);
}

inline terazi::TeraziSettings Scales(terazi::Arama arama = terazi::Arama::Onekli)
{
    terazi::TeraziSettings s;
    s.agirlikOnekleri = QStringList{QStringLiteral("28")};
    s.tutarOnekleri = QStringList{QStringLiteral("29")};
    s.arama = arama;
    return s;
}

} // namespace sorvelin::test
