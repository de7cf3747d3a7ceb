// SPDX-License-Identifier: MIT
#include "core/SettingsSection.h"

// Turns setting texts into numbers and yes/no codes, and a yes/no back into "E" or "H"; an empty
// text takes the caller's default, an unrecognised yes/no code reads as no.
int sorvelin::IntValue(const QString& text, int whenEmpty, int whenNotInteger)
{
    if (text.isEmpty())
        return whenEmpty;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : whenNotInteger;
}

bool CodeToBool(const QString& code, const QString& defaultCode)
{
    const QString& effective = code.isEmpty() ? defaultCode : code;
    return effective == u"E" || effective == u"e" || effective == u"1";
}

QString BoolToCode(bool value)
{
    return value ? QStringLiteral("E") : QStringLiteral("H");
}
