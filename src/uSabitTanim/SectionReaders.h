// SPDX-License-Identifier: MIT
// Sections read from the settings file as it is now, for the settings dialog's pages and for tests: the
// station reads the file once at start instead. Their keys and rules are their owners' in core/.
#pragma once

#include "core/EkranSettings.h"
#include "core/TeraziSettings.h"

namespace sorvelin::terazi {

// The value of a key of the section as written, trimmed: the page shows the lists so, wrong entries and all.
QString ReadTeraziValue(const QString& key);

// TeraziSettingsFrom the file's section. Throws sorvelin::Error as ReadSetting does.
TeraziSettings ReadTeraziSettings();

} // namespace sorvelin::terazi

namespace sorvelin::ekran {

// EkranSettingsFrom the file. Throws sorvelin::Error as ReadSetting does.
EkranSettings ReadEkranSettings();

} // namespace sorvelin::ekran
