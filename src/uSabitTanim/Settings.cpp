// SPDX-License-Identifier: MIT
#include "uSabitTanim/Settings.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <functional>
#include <grp.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The journal's category for settings; the journal itself lives above this layer.
Q_LOGGING_CATEGORY(lcSettingsFile, "sorvelin.settings", QtInfoMsg)

QString& executableFolderOverride()
{
    static QString folder;
    return folder;
}

QString withTrailingSeparator(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Read from /proc so it works before (or without) a QCoreApplication.
QString realExecutableFolder()
{
    QByteArray buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), static_cast<size_t>(buffer.size()));
    QString file;
    if (n > 0 && n < buffer.size())
        file = QFile::decodeName(buffer.left(static_cast<qsizetype>(n)));
    else if (QCoreApplication::instance())
        file = QCoreApplication::applicationFilePath();
    const qsizetype slash = file.lastIndexOf(u'/');
    // Without any answer the settings stay with the current folder rather than land in "/".
    return slash >= 0 ? file.left(slash + 1) : QStringLiteral("./");
}

QString& stationGroupOverride()
{
    static QString group;
    return group;
}

std::optional<gid_t> groupId(const QString& name)
{
    const QByteArray native = name.toLocal8Bit();
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrnam_r(native.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

// One warning per file: a file every user may read gives away the database password. Each version of
// the file is looked into once, so the reads of a start cost one extra read at most. A chmod or a save
// (a new file) makes it another file.
// password reads the file's database password, from the read just made when there is one.
void warnIfEveryoneReads(const QString& path, const std::function<QString()>& password)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & S_IROTH) == 0)
        return;
    using Version = std::tuple<dev_t, ino_t, time_t, long, time_t, long>;
    static std::mutex mutex;
    static std::vector<Version> looked;
    const Version version{st.st_dev,         st.st_ino,          st.st_ctim.tv_sec,
                          st.st_ctim.tv_nsec, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    {
        const std::lock_guard lock(mutex);
        if (std::find(looked.begin(), looked.end(), version) != looked.end())
            return;
        if (looked.size() >= 64)
            looked.erase(looked.begin());
        looked.push_back(version);
    }
    if (TrimControl(password()).isEmpty())
        return;
    qCWarning(lcSettingsFile).noquote()
        << QStringLiteral("Ayar dosyasını herkes okuyabiliyor ve veritabanı şifresini içeriyor: %1 (kip %2; "
                          "\"chmod o-r\" ile kapatın)")
               .arg(QDir::cleanPath(path), QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
}

} // namespace

QString ExecutableFolder()
{
    const QString& overridden = executableFolderOverride();
    if (!overridden.isEmpty())
        return overridden;
    static const QString folder = realExecutableFolder();
    return folder;
}

void OverrideExecutableFolder(const QString& folder)
{
    executableFolderOverride() = folder.isEmpty() ? QString() : withTrailingSeparator(folder);
}

QString SettingsPath(const QString& baseName)
{
    return ExecutableFolder() + u'/' + baseName + QStringLiteral(".ini");
}

QString ReadSetting(const QString& baseName, const QString& section, const QString& key)
{
    const QString path = SettingsPath(baseName);
    QString value = sorvelin::ini::ReadValueOrFail(path, section, key);
    warnIfEveryoneReads(path, [&path] { return sorvelin::ini::ReadValue(path, sorvelin::kDatabaseSection, sorvelin::kPasswordKey); });
    return value;
}

sorvelin::SettingsFile sorvelin::SettingsFile::Read()
{
    const QString path = SettingsPath(kSettingsBaseName);
    SettingsFile file;
    file.snapshot_ = ini::Snapshot::Read(path);
    warnIfEveryoneReads(path, [&file] { return file.value(kDatabaseSection, kPasswordKey); });
    return file;
}

sorvelin::SectionValue sorvelin::SettingsFile::section(const QString& name) const
{
    return [snapshot = snapshot_, name](const QString& key) { return snapshot.value(name, key); };
}

namespace {

// A new file's mode is chosen by the folder the write lands in, behind any link.
mode_t newFileModeFor(const QString& path)
{
    const QByteArray target = sorvelin::fs::FollowLinks(QFile::encodeName(path));
    return sorvelin::NewSettingsFileMode(
        QFile::decodeName(sorvelin::fs::FolderOf(target.isEmpty() ? QFile::encodeName(path) : target)));
}

} // namespace

void WriteSetting(const QString& baseName, const QString& section, const QString& key, const QString& value)
{
    const QString path = SettingsPath(baseName);
    sorvelin::ini::WriteValue(path, section, key, value, newFileModeFor(path));
}

void sorvelin::WriteSettings(const QString& baseName, const QList<SettingEntry>& entries)
{
    const QString path = SettingsPath(baseName);
    ini::WriteValues(path, entries, newFileModeFor(path));
}

void sorvelin::OverrideStationGroup(const QString& group)
{
    stationGroupOverride() = group;
}

mode_t sorvelin::NewSettingsFileMode(const QString& folder)
{
    const QString& overridden = stationGroupOverride();
    const std::optional<gid_t> group = groupId(overridden.isEmpty() ? kStationGroup : overridden);
    struct stat st {};
    if (group && ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_gid == *group)
        return 0660;
    return 0600;
}

void sorvelin::RemoveStaleSettingsTemporaries() noexcept
{
    try {
        const QByteArray folder = QFile::encodeName(ExecutableFolder());
        fs::RemoveStaleTemporaries(folder);
        // Saves write beside the file the link leads to (/var/lib/sorvelin in the package).
        const QByteArray target = fs::FollowLinks(QFile::encodeName(SettingsPath(kSettingsBaseName)));
        if (!target.isEmpty()) {
            const QByteArray written = fs::FolderOf(target);
            if (written != fs::FolderOf(QFile::encodeName(SettingsPath(kSettingsBaseName))))
                fs::RemoveStaleTemporaries(written);
        }
    } catch (...) {
        // Nothing here may keep the station from starting; what stays is removed at a later start.
    }
}

int sorvelin::ReadIntSetting(const QString& baseName, const QString& section, const QString& key,
                             int whenEmpty, int whenNotInteger)
{
    return IntValue(ReadSetting(baseName, section, key), whenEmpty, whenNotInteger);
}

