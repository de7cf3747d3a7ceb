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

// Creates every missing folder of path with mode 0700 (the XDG rule for state folders); existing ones
// are left as they are. Returns 0 or the errno of the failing step.
int makeFolders0700(const QString& path)
{
    // The path is rebuilt from the root, so it must be absolute: "a/b" would be created as "/a/b".
    // mkdir makes one level at a time, hence "/a", then "/a/b".
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        // Trying mkdir first, instead of looking first, keeps a folder that another process makes
        // at the same moment from counting as a failure.
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return errno;
        // EEXIST also comes back for a plain file of that name. stat follows links, so a link to a
        // folder passes and anything else ends as ENOTDIR.
        struct stat st {};
        if (::stat(native.constData(), &st) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
    }
    return 0;
}

// Tests for Unicode category Cc, so tab, line feed and U+007F to U+009F count, while ordinary
// spaces and Turkish letters do not.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

IzlemeSettings ReadIzlemeSection()
{
    return IzlemeSectionFrom(SettingsFile::Read().section(kIzlemeSection));
}

IzlemeSettings IzlemeSectionFrom(const SectionValue& read)
{
    IzlemeSettings settings;
    settings.notFoundList = CodeToBool(read(kBulunamayanlarKey), QStringLiteral("H"));
    settings.metricsFile = read(kMetrikDosyasiKey);
    settings.stationName = read(kIstasyonKey);
    return settings;
}

IzlemeSettings ReadIzlemeSettings()
{
    return IzlemeSettingsFrom(SettingsFile::Read().section(kIzlemeSection));
}

IzlemeSettings IzlemeSettingsFrom(const SectionValue& value)
{
    IzlemeSettings settings = IzlemeSectionFrom(value);
    // With a relative value this asks the default StateFolder, which can create folders on disk;
    // IzlemeSectionFrom alone has no such effect.
    settings.metricsFile = MetricsFilePath(settings.metricsFile);
    if (settings.stationName.isEmpty())
        settings.stationName = QSysInfo::machineHostName();
    return settings;
}

QString MetricsFilePath(const QString& value, const std::function<QString()>& stateFolder)
{
    // An empty value must come back empty, since callers read that as "no metrics file". With the
    // state folder "/var/lib/x", "a.prom" becomes "/var/lib/x/a.prom" and "/tmp/a.prom" stays as
    // it is.
    if (value.isEmpty() || !QFileInfo(value).isRelative())
        return value;
    return stateFolder() + u'/' + value;
}

QString MetricsFileProblem(const QString& value, const std::function<QString()>& stateFolder)
{
    // Runs on the untrimmed value, so a trailing line break is refused even though trimming would
    // have dropped it.
    if (hasControlCharacter(value))
        return QStringLiteral("Metrik dosyasının yolunda denetim karakteri olamaz.");
    // The file reads the value trimmed, so the check looks where the station will.
    const QString path = MetricsFilePath(value.trimmed(), stateFolder);
    if (path.isEmpty())
        return {};
    // Asked before MetricsTargetProblem, which checks the ending first: a folder named "metrics"
    // would otherwise be told that its name lacks ".prom".
    if (QFileInfo(path).isDir())
        return QStringLiteral("Metrik dosyası bir klasör olamaz: %1").arg(path);
    return MetricsTargetProblem(path);
}

QString MetricsTargetProblem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat target {};
    const bool exists = ::stat(native.constData(), &target) == 0;
    // errno is kept at once because the second stat below can overwrite it before the message
    // needs it.
    const int error = exists ? 0 : errno;
    // By identity, so no relative path, link or second name of it gets past.
    if (struct stat settings {};
        exists && ::stat(QFile::encodeName(SettingsPath(kSettingsBaseName)).constData(), &settings) == 0 &&
        settings.st_dev == target.st_dev && settings.st_ino == target.st_ino)
        return QStringLiteral("Metrik dosyası ayar dosyasının kendisi olamaz: %1").arg(path);
    // The ending is tested on the path as given, not on a link's target, and case matters:
    // "a.PROM" is refused.
    if (!path.endsWith(QStringLiteral(".prom")))
        return QStringLiteral("Metrik dosyasının adı .prom ile bitmeli (node exporter yalnızca bunları okur): %1")
            .arg(path);
    if (!exists) {
        // A new file, or a link that leads nowhere yet: the write makes it (or says why it cannot).
        if (error == ENOENT)
            return {};
        // Reached, for example, with EACCES on a parent folder or ELOOP in a circle of links,
        // where nothing can be said about the target.
        return QStringLiteral("Metrik dosyasının yolu çözülemiyor: %1 (%2)")
            .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    // MetricsFileProblem has caught folders already; this serves direct callers such as
    // Metrics::writeTo, for a folder whose own name ends in ".prom".
    if (S_ISDIR(target.st_mode))
        return QStringLiteral("Metrik dosyası bir klasör olamaz: %1").arg(path);
    if (!S_ISREG(target.st_mode))
        return QStringLiteral("Metrik dosyası düzenli bir dosya değil (aygıt, FIFO ya da soket): %1").arg(path);
    return {};
}

QString StationNameProblem(const QString& value)
{
    if (hasControlCharacter(value))
        return QStringLiteral("İstasyon adında denetim karakteri olamaz.");
    return {};
}

QString StateFolder()
{
    const QFileInfo settings(SettingsPath(kSettingsBaseName));
    if (settings.isSymLink()) {
        // The whole chain, when it resolves; a dangling link still names where the state belongs.
        const QString canonical = settings.canonicalFilePath();
        // canonicalFilePath is empty when the target does not exist, so the link's immediate
        // target is used then. This branch returns without creating a folder.
        const QString target = canonical.isEmpty() ? settings.symLinkTarget() : canonical;
        return QFileInfo(target).absolutePath();
    }

    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    // cleanPath folds doubled separators, so a base of "/x/" gives "/x/sorvelin" and not
    // "/x//sorvelin".
    const QString folder = QDir::cleanPath(base + QStringLiteral("/sorvelin"));
    // A non-zero result is the errno. The attempt is repeated on each call that gets here, so a
    // folder deleted meanwhile is made again.
    if (const int error = makeFolders0700(folder))
        qCWarning(lcIzleme).noquote() << QStringLiteral("Durum klasörü oluşturulamadı: %1 (%2)")
                                             .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    return folder;
}

} // namespace sorvelin::izleme
