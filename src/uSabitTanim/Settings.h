// SPDX-License-Identifier: MIT
// The settings file beside the executable and the yes/no codes in which its flags are stored.
#pragma once

#include <QString>

// Drops leading and trailing characters of code 32 or below (blanks and control characters).
QString TrimControl(const QString& text);

// Folder of the running executable, ending with a separator.
QString ExecutableFolder();
// Tests point the settings file elsewhere; an empty folder restores the executable's.
void OverrideExecutableFolder(const QString& folder);

// Folder + separator + base + ".ini": the separator doubles the one the folder ends with.
QString SettingsPath(const QString& baseName);

QString ReadSetting(const QString& baseName, const QString& section, const QString& key);
void WriteSetting(const QString& baseName, const QString& section, const QString& key, const QString& value);

// Yes exactly for "E", "e" and "1"; an empty code takes defaultCode first.
bool CodeToBool(const QString& code, const QString& defaultCode);
QString BoolToCode(bool value);

inline const QString kSettingsBaseName = QStringLiteral("dvayarlar");

namespace sorvelin {

// The settings file's section of the database connection.
inline const QString kDatabaseSection = QStringLiteral("DatabaseName");

// The integer under key: whenEmpty when the key is missing or empty, whenNotInteger when its text is not
// a whole number (the forms read a bad value as 0, an absent one as their default).
int ReadIntSetting(const QString& baseName, const QString& section, const QString& key, int whenEmpty,
                   int whenNotInteger);

} // namespace sorvelin
