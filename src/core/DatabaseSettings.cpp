// SPDX-License-Identifier: MIT
#include "core/DatabaseSettings.h"

#include "core/Formats.h"

#include <algorithm>

namespace sorvelin {

// Builds typed settings from a lookup that returns each key's written value: text is trimmed,
// flags are decoded from yes/no codes and numbers are parsed.
DatabaseSettings DatabaseSettingsFrom(const SectionValue& value)
{
    const auto text = [&value](const QString& key) { return TrimControl(value(key)); };
    const QString no = QStringLiteral("H");
    DatabaseSettings s;
    s.server = text(kServerKey);
    s.datayolu = text(kDataFolderKey);
    s.veritabaniadi = text(kDatabaseNameKey);
    s.username = text(kUserKey);
    s.password = text(kPasswordKey);
    s.port = IntValue(value(kPortKey), 0, 0);
    s.sifreleme = CodeToBool(text(kEncryptionKey), no);
    s.dagitikDeneme = CodeToBool(text(kSpreadRetriesKey), no);
    s.firmalar = CodeToBool(text(kFirmsKey), QStringLiteral("E"));
    // A negative value becomes 0, which turns the checks off, and 7200 becomes 3600.
    s.yoklama = std::clamp(IntValue(value(kLinkCheckKey), 0, 0), 0, kMaxLinkCheckSeconds);
    return s;
}

bool RegionalCheckFrom(const SectionValue& general)
{
    // Compared as handed over, without trimming and with case: "e" gives false.
    return general(kRegionalCheckKey) == QLatin1String("E");
}

} // namespace sorvelin
