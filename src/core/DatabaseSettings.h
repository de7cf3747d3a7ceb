// SPDX-License-Identifier: MIT
// The [DatabaseName] section of dvayarlar.ini: where the shop database is and how the station reaches
// it. The station's data module and the settings dialog take the section's names and rules from here.
#pragma once

#include "core/SettingsSection.h"

#include <QString>

namespace sorvelin {

inline const QString kDatabaseSection = QStringLiteral("DatabaseName");
inline const QString kServerKey = QStringLiteral("server");
inline const QString kDataFolderKey = QStringLiteral("datayolu");
inline const QString kDatabaseNameKey = QStringLiteral("veritabaniadi");
inline const QString kUserKey = QStringLiteral("username");
inline const QString kPasswordKey = QStringLiteral("password");
inline const QString kPortKey = QStringLiteral("port");
inline const QString kEncryptionKey = QStringLiteral("sifreleme");
inline const QString kSpreadRetriesKey = QStringLiteral("dagitikdeneme");
inline const QString kFirmsKey = QStringLiteral("firmalar");
inline const QString kLinkCheckKey = QStringLiteral("yoklama");

// The [genel] section: the regional number formats checked at start.
inline const QString kGeneralSection = QStringLiteral("genel");
inline const QString kRegionalCheckKey = QStringLiteral("bolgedil_kontrol_et");

// Seconds of idle between the link checks, at most.
inline constexpr int kMaxLinkCheckSeconds = 3600;

struct DatabaseSettings {
    QString server;       // empty: the data module's default host
    QString datayolu;     // the data folder; empty: no database chosen
    QString veritabaniadi;
    QString username;     // empty: the data module's default user
    QString password;     // empty: the built-in password setting
    int port = 0;         // 0 or below: the default port; not a number reads as 0
    bool sifreleme = false;     // E: an encrypted wire or no connection at all
    bool dagitikDeneme = false; // E: reconnects of many stations spread over time
    bool firmalar = true;       // H: FIRMALAR.FDB is not attached
    int yoklama = 0;            // seconds of idle between link checks, 0..kMaxLinkCheckSeconds; 0 off
};

// The section from its values as written; text values trimmed of blanks and control characters.
DatabaseSettings DatabaseSettingsFrom(const SectionValue& value);

// [genel] bolgedil_kontrol_et=E: the regional formats are set to Turkish separators at start.
bool RegionalCheckFrom(const SectionValue& general);

} // namespace sorvelin
