// SPDX-License-Identifier: MIT
// The settings file beside the executable and the yes/no codes in which its flags are stored.
#pragma once

#include "platform/IniFile.h"

#include <QList>
#include <QString>

// Drops leading and trailing characters of code 32 or below (blanks and control characters).
QString TrimControl(const QString& text);

// Folder of the running executable, ending with a separator.
QString ExecutableFolder();
// Tests point the settings file elsewhere; an empty folder restores the executable's.
void OverrideExecutableFolder(const QString& folder);

// Folder + separator + base + ".ini": the separator doubles the one the folder ends with.
QString SettingsPath(const QString& baseName);

// Empty when the file, the section or the key is missing. A file that is there but is not a settings
// file (a FIFO, a device, a folder, over 1 MiB, unreadable) throws sorvelin::Error naming it, so the
// connection settings never silently read as empty.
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

using SettingEntry = ini::SettingEntry;

// All the entries in one atomic replace of the settings file: either every one is written or, on any
// failure (a refused value, a read-only file, a full disk), none; throws sorvelin::Error as
// WriteSetting does.
void WriteSettings(const QString& baseName, const QList<SettingEntry>& entries);

// Removes the temporary files that a save cut short by a crash left in the settings folder (they may
// hold the password). Only our own temporaries, of processes that are gone or older than a few
// seconds, are touched; errors are ignored. For the start, before anything reads the settings.
void RemoveStaleSettingsTemporaries() noexcept;

} // namespace sorvelin
