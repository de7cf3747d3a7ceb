// SPDX-License-Identifier: MIT
// The settings file beside the executable and the yes/no codes in which its flags are stored.
#pragma once

#include "core/DatabaseSettings.h"
#include "core/Formats.h"
#include "core/SettingsSection.h"
#include "platform/IniFile.h"

#include <QList>
#include <QString>

// Folder of the running executable, ending with a separator.
QString ExecutableFolder();
// Tests point the settings file elsewhere; an empty folder restores the executable's.
void OverrideExecutableFolder(const QString& folder);

// Folder + separator + base + ".ini": the separator doubles the one the folder ends with.
QString SettingsPath(const QString& baseName);

// Empty when the file, the section or the key is missing. A file that is there but is not a settings
// file (a FIFO, a device, a folder, over 1 MiB, unreadable) throws sorvelin::Error naming it, so the
// connection settings never silently read as empty. A file that every user may read and that holds the
// database password is named once in a journal warning.
QString ReadSetting(const QString& baseName, const QString& section, const QString& key);
// A file the write creates is 0600, or 0660 in a folder of the station's group (the package's
// /var/lib/sorvelin), whatever the umask: it may hold the password and the PIN hash.
void WriteSetting(const QString& baseName, const QString& section, const QString& key, const QString& value);


inline const QString kSettingsBaseName = QStringLiteral("dvayarlar");

namespace sorvelin {

// The settings file as read once: the station reads it at start and hands each section to its owner,
// so a start opens the file once however many keys it reads.
class SettingsFile {
public:
    SettingsFile() = default; // no file: every value empty
    // Reads SettingsPath(kSettingsBaseName). A file that is there but is not a settings file throws
    // sorvelin::Error naming it, as ReadSetting does.
    static SettingsFile Read();
    QString value(const QString& section, const QString& key) const { return snapshot_.value(section, key); }
    // A section's values for its owner; the file stays shared with this one.
    SectionValue section(const QString& name) const;

private:
    ini::Snapshot snapshot_;
};

// The integer under key: whenEmpty when the key is missing or empty, whenNotInteger when its text is not
// a whole number (the forms read a bad value as 0, an absent one as their default).
int ReadIntSetting(const QString& baseName, const QString& section, const QString& key, int whenEmpty,
                   int whenNotInteger);

using SettingEntry = ini::SettingEntry;

// All the entries in one atomic replace of the settings file: either every one is written or, on any
// failure (a refused value, a read-only file, a full disk), none; throws sorvelin::Error as
// WriteSetting does.
void WriteSettings(const QString& baseName, const QList<SettingEntry>& entries);

// Removes the temporary files that a save cut short by a crash left beside the settings file (they may
// hold the password): in the executable's folder and, when the settings file is a link, in the folder
// of the file the link leads to, where saves write. Only our own temporaries, of processes that are
// gone or older than a few seconds, are touched; errors are ignored. For the start, before anything
// reads the settings.
void RemoveStaleSettingsTemporaries() noexcept;

// The group the package gives the settings folder (/var/lib/sorvelin is root:sorvelin 2770).
inline const QString kStationGroup = QStringLiteral("sorvelin");
// Tests name a group of their own; an empty name restores kStationGroup.
void OverrideStationGroup(const QString& group);

// The mode a new settings file in folder gets: 0660 when the folder belongs to the station's group,
// so every member may save, otherwise 0600.
mode_t NewSettingsFileMode(const QString& folder);

} // namespace sorvelin
