// SPDX-License-Identifier: MIT
#include "support/TestSupport.h"

#include "uSabitTanim/Settings.h"

#include <QFile>

#include <stdexcept>

namespace sorvelin::test {

// Builds the text of a settings file and gives a test a temporary folder to keep it in.
// SettingsText gathers section, key and value lines through chained calls, and text() groups them
// by section. From its constructor to its destructor, a TempStation overrides the executable
// folder with its own, and writeSettings and readSettings work on the file there.
SettingsText SettingsText::atTestServer(const QString& folder, const QString& firm)
{
    const FbServer& server = testServer();
    SettingsText text;
    text.db(QStringLiteral("server"), server.host)
        .db(QStringLiteral("datayolu"), folder)
        .db(QStringLiteral("veritabaniadi"), firm)
        .db(QStringLiteral("username"), server.user)
        .db(QStringLiteral("password"), server.password)
        .db(QStringLiteral("port"), QString::number(server.port));
    return text;
}

SettingsText SettingsText::atServer(int port, const QString& password, const QString& folder, const QString& firm)
{
    SettingsText text;
    text.db(QStringLiteral("server"), QStringLiteral("127.0.0.1"))
        .db(QStringLiteral("datayolu"), folder)
        .db(QStringLiteral("veritabaniadi"), firm)
        .db(QStringLiteral("password"), password)
        .db(QStringLiteral("port"), QString::number(port));
    return text;
}

SettingsText& SettingsText::set(const QString& section, const QString& key, const QString& value)
{
    // Setting Ekran/tamekran to "E" and later to "H" leaves one line, at its first place, with
    // "H".
    for (Line& line : lines_) {
        if (line.section == section && line.key == key) {
            line.value = value;
            return *this;
        }
    }
    lines_.push_back({section, key, value});
    return *this;
}

SettingsText& SettingsText::set(const QString& section, const QString& key, int value)
{
    return set(section, key, QString::number(value));
}

SettingsText& SettingsText::remove(const QString& section, const QString& key)
{
    // Removing a key that was not set changes nothing. When a section loses its last key its
    // header goes too, because text() finds the sections from the lines.
    std::erase_if(lines_, [&](const Line& line) { return line.section == section && line.key == key; });
    return *this;
}

QString SettingsText::text() const
{
    // Sections in the order they first appear, each written once with its keys.
    QStringList sections;
    for (const Line& line : lines_)
        if (!sections.contains(line.section))
            sections << line.section;
    QString out;
    for (const QString& section : sections) {
        out += u'[' + section + QStringLiteral("]\n");
        // Keys set in the order A/x, B/y, A/z come out as [A] with x and z, then [B] with y.
        for (const Line& line : lines_)
            if (line.section == section)
                out += line.key + u'=' + line.value + u'\n';
    }
    return out;
}

TempStation::TempStation()
{
    if (!dir_.isValid())
        throw std::runtime_error("TempStation: cannot create a temporary folder: " +
                                 dir_.errorString().toStdString());
    OverrideExecutableFolder(folder());
}

TempStation::~TempStation()
{
    OverrideExecutableFolder(QString());
}

QString TempStation::folder() const
{
    // settingsFile appends the file name directly, so the trailing slash is needed.
    return dir_.path() + u'/';
}

QString TempStation::settingsFile() const
{
    return folder() + kSettingsBaseName + QStringLiteral(".ini");
}

void TempStation::writeSettings(const QString& text) const
{
    QFile file(settingsFile());
    // QFile buffers what it writes, so a full disk may show only at the flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush())
        throw std::runtime_error("TempStation: cannot write " + settingsFile().toStdString());
}

QString TempStation::readSettings() const
{
    QFile file(settingsFile());
    // A file that cannot be opened reads as empty text, without an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace sorvelin::test
