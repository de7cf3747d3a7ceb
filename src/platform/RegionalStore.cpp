// SPDX-License-Identifier: MIT
#include "platform/RegionalStore.h"

#include "core/Error.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace sorvelin::regional {

// Keeps the user's regional settings in an INI file: StorePath works out where it lies, treating
// an empty XDG_CONFIG_HOME like an unset one, and WriteTurkishSeparators creates the folder before
// writing four values to it one by one.
QString StorePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/sorvelin/International.ini");
}

void WriteTurkishSeparators()
{
    const QString path = StorePath();
    const QString folder = QFileInfo(path).absolutePath();
    // A fresh user has no store yet; the registry key it stands for always exists on Windows.
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Bölge ayarları klasörü oluşturulamadı: %1").arg(folder));
    const QString section = QStringLiteral("International");
    // Each value is a separate write, so a failure part way leaves the earlier ones stored.
    ini::WriteValue(path, section, QStringLiteral("sDate"), QStringLiteral("."));
    ini::WriteValue(path, section, QStringLiteral("sDecimal"), QStringLiteral(","));
    ini::WriteValue(path, section, QStringLiteral("sThousand"), QStringLiteral("."));
    ini::WriteValue(path, section, QStringLiteral("sShortDate"), QStringLiteral("dd.MM.yyyy"));
}

} // namespace sorvelin::regional
