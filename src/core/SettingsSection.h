// SPDX-License-Identifier: MIT
// A section of the settings file as its owner sees it: the owner knows the section's keys, defaults and
// rules; where the values come from (the file read once at start, the settings dialog's fields) is not
// its business. The value codes every section shares are here.
#pragma once

#include <QString>

#include <functional>

namespace sorvelin {

// A key's value as written, empty when the key is not there.
using SectionValue = std::function<QString(const QString& key)>;

// The integer text stands for: whenEmpty for an empty text, whenNotInteger for one that is not a whole
// number (the forms read a bad value as 0, an absent one as their default).
int IntValue(const QString& text, int whenEmpty, int whenNotInteger);

} // namespace sorvelin

// Yes/no codes: "E", "e" or "1" is yes; an empty code takes defaultCode.
bool CodeToBool(const QString& code, const QString& defaultCode);
QString BoolToCode(bool value);
