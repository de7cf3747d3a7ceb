// SPDX-License-Identifier: MIT
#include "platform/RegionalStore.h"

#include "platform/Error.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace sorvelin::regional {

QString storePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/sorvelin/International.ini");
}

void writeTurkishSeparators()
{
    const QString path = storePath();
    const QString folder = QFileInfo(path).absolutePath();
    // A fresh user has no store yet; the registry key it stands for always exists on Windows.
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Bölge ayarları klasörü oluşturulamadı: %1").arg(folder));
    const QString section = QStringLiteral("International");
    ini::writeValue(path, section, QStringLiteral("sDate"), QStringLiteral("."));
    ini::writeValue(path, section, QStringLiteral("sDecimal"), QStringLiteral(","));
    ini::writeValue(path, section, QStringLiteral("sThousand"), QStringLiteral("."));
    ini::writeValue(path, section, QStringLiteral("sShortDate"), QStringLiteral("dd.MM.yyyy"));
}

} // namespace sorvelin::regional
