// SPDX-License-Identifier: MIT
#include "Izleme/IzlemeSettings.h"

#include "Izleme/Journal.h"
#include "uSabitTanim/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace sorvelin::izleme {

namespace {

const QString kSection = QStringLiteral("Izleme");

// Creates every missing folder of path with mode 0700 (the XDG rule for state folders); existing ones
// are left as they are. Returns 0 or the errno of the failing step.
int makeFolders0700(const QString& path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return errno;
        struct stat st {};
        if (::stat(native.constData(), &st) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
    }
    return 0;
}

} // namespace

IzlemeSettings ReadIzlemeSettings()
{
    auto read = [](const QString& key) { return ReadSetting(kSettingsBaseName, kSection, key); };
    IzlemeSettings settings;
    settings.notFoundList = CodeToBool(read(QStringLiteral("bulunamayanlar")), QStringLiteral("H"));
    settings.metricsFile = read(QStringLiteral("metrikdosyasi"));
    if (!settings.metricsFile.isEmpty() && QFileInfo(settings.metricsFile).isRelative())
        settings.metricsFile = StateFolder() + u'/' + settings.metricsFile;
    settings.stationName = read(QStringLiteral("istasyon"));
    if (settings.stationName.isEmpty())
        settings.stationName = QSysInfo::machineHostName();
    return settings;
}

QString StateFolder()
{
    const QFileInfo settings(SettingsPath(kSettingsBaseName));
    if (settings.isSymLink()) {
        // The whole chain, when it resolves; a dangling link still names where the state belongs.
        const QString canonical = settings.canonicalFilePath();
        const QString target = canonical.isEmpty() ? settings.symLinkTarget() : canonical;
        return QFileInfo(target).absolutePath();
    }

    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = QDir::cleanPath(base + QStringLiteral("/sorvelin"));
    if (const int error = makeFolders0700(folder))
        qCWarning(lcIzleme).noquote() << QStringLiteral("Durum klasörü oluşturulamadı: %1 (%2)")
                                             .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    return folder;
}

} // namespace sorvelin::izleme
