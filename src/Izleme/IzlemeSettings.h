// SPDX-License-Identifier: MIT
// The [Izleme] section of dvayarlar.ini and the station's state folder, where the files the station
// keeps for itself (the not-found list) live.
#pragma once

#include <QString>

namespace sorvelin::izleme {

struct IzlemeSettings {
    bool notFoundList = false; // bulunamayanlar=E
    QString metricsFile;       // metrikdosyasi=<path>; empty = no metrics file; absolute as read
    QString stationName;       // istasyon=<name>; empty = the host name
};

// Reads the section from the station's settings file; an absent section or key leaves that part off.
// A relative metrics path is taken from the state folder.
IzlemeSettings ReadIzlemeSettings();

// The folder for the station's own files, without a trailing separator. When the settings file beside
// the executable is a symbolic link (the Debian package links it into /var/lib/sorvelin/), the folder
// of the file it resolves to; otherwise $XDG_STATE_HOME/sorvelin (an absolute XDG_STATE_HOME only, as
// the XDG rules say), by default ~/.local/state/sorvelin, created with mode 0700 when missing. A
// folder that cannot be created is logged and returned all the same: writing into it then fails with
// its own warning, and the station goes on.
QString StateFolder();

inline const QString kNotFoundFileName = QStringLiteral("bulunamayanlar.csv");

} // namespace sorvelin::izleme
