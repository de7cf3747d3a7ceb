// SPDX-License-Identifier: MIT
#include "uSabitTanim/Settings.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

namespace {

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

} // namespace

QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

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
    return sorvelin::ini::ReadValueOrFail(SettingsPath(baseName), section, key);
}

void WriteSetting(const QString& baseName, const QString& section, const QString& key, const QString& value)
{
    sorvelin::ini::WriteValue(SettingsPath(baseName), section, key, value);
}

void sorvelin::WriteSettings(const QString& baseName, const QList<SettingEntry>& entries)
{
    ini::WriteValues(SettingsPath(baseName), entries);
}

void sorvelin::RemoveStaleSettingsTemporaries() noexcept
{
    try {
        fs::RemoveStaleTemporaries(QFile::encodeName(ExecutableFolder()));
    } catch (...) {
        // Nothing here may keep the station from starting; what stays is removed at a later start.
    }
}

int sorvelin::ReadIntSetting(const QString& baseName, const QString& section, const QString& key,
                             int whenEmpty, int whenNotInteger)
{
    const QString text = ReadSetting(baseName, section, key);
    if (text.isEmpty())
        return whenEmpty;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : whenNotInteger;
}

bool CodeToBool(const QString& code, const QString& defaultCode)
{
    const QString& effective = code.isEmpty() ? defaultCode : code;
    return effective == u"E" || effective == u"e" || effective == u"1";
}

QString BoolToCode(bool value)
{
    return value ? QStringLiteral("E") : QStringLiteral("H");
}
