// SPDX-License-Identifier: MIT
// The [Terazi] section read from the settings file; its keys and rules are core/TeraziSettings.h's.
#pragma once

#include "core/TeraziSettings.h"

namespace sorvelin::terazi {

// The value of a key of the section as written, trimmed: the page shows the lists so, wrong entries and all.
QString ReadTeraziValue(const QString& key);

// TeraziSettingsFrom the file's section. Throws sorvelin::Error as ReadSetting does.
TeraziSettings ReadTeraziSettings();

} // namespace sorvelin::terazi
