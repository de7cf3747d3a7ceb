// SPDX-License-Identifier: MIT
// The current user's regional settings store: a per-user INI file standing in for the registry key
// "Control Panel\International".
#pragma once

#include <QString>

namespace sorvelin::regional {

// $XDG_CONFIG_HOME/sorvelin/International.ini (default ~/.config/...).
QString StorePath();

// Writes the Turkish date and number separators and short date format, in this order:
// sDate, sDecimal, sThousand, sShortDate. Throws sorvelin::Error when the store cannot be written.
void WriteTurkishSeparators();

} // namespace sorvelin::regional
