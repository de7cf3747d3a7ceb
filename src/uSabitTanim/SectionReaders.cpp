// SPDX-License-Identifier: MIT
#include "uSabitTanim/SectionReaders.h"

#include "uSabitTanim/Settings.h"

namespace sorvelin::terazi {

QString ReadTeraziValue(const QString& key)
{
    return TrimControl(ReadSetting(kSettingsBaseName, kTeraziSection, key));
}

TeraziSettings ReadTeraziSettings()
{
    return TeraziSettingsFrom([](const QString& key) { return ReadSetting(kSettingsBaseName, kTeraziSection, key); });
}

} // namespace sorvelin::terazi

namespace sorvelin::ekran {

EkranSettings ReadEkranSettings()
{
    return EkranSettingsFrom(SettingsFile::Read().section(kEkranSection));
}

} // namespace sorvelin::ekran
