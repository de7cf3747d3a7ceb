// SPDX-License-Identifier: MIT
#include "support/TestSupport.h"

#include "uSabitTanim/Settings.h"

#include <QFile>

#include <stdexcept>

namespace sorvelin::test {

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
    return dir_.path() + u'/';
}

QString TempStation::settingsFile() const
{
    return folder() + kSettingsBaseName + QStringLiteral(".ini");
}

void TempStation::writeSettings(const QString& text) const
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush())
        throw std::runtime_error("TempStation: cannot write " + settingsFile().toStdString());
}

QString TempStation::readSettings() const
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace sorvelin::test
