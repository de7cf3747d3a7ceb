// SPDX-License-Identifier: MIT
// The [Izleme] section of dvayarlar.ini and the station's state folder, where the files the station
// keeps for itself (the not-found list) live. The station's reader and the settings dialog's page both
// take the section's names and rules from here.
#pragma once

#include "core/SettingsSection.h"

#include <QString>

#include <functional>

namespace sorvelin::izleme {

inline const QString kIzlemeSection = QStringLiteral("Izleme");
inline const QString kBulunamayanlarKey = QStringLiteral("bulunamayanlar");
inline const QString kMetrikDosyasiKey = QStringLiteral("metrikdosyasi");
inline const QString kIstasyonKey = QStringLiteral("istasyon");

inline const QString kNotFoundFileName = QStringLiteral("bulunamayanlar.csv");

struct IzlemeSettings {
    bool notFoundList = false; // bulunamayanlar=E
    QString metricsFile;       // metrikdosyasi=<path>; empty = no metrics file
    QString stationName;       // istasyon=<name>; empty = the host name
};

// The section as written: a yes/no code that defaults to no, and the two texts as they stand.
IzlemeSettings IzlemeSectionFrom(const SectionValue& value);
IzlemeSettings ReadIzlemeSection();

// What the station runs with: the section, with the metrics path made absolute (MetricsFilePath) and an
// empty station name replaced by the host name. An absent section or key leaves that part off.
IzlemeSettings IzlemeSettingsFrom(const SectionValue& value);
IzlemeSettings ReadIzlemeSettings();

// The folder for the station's own files, without a trailing separator. When the settings file beside
// the executable is a symbolic link (the Debian package links it into /var/lib/sorvelin/), the folder
// of the file it resolves to; otherwise $XDG_STATE_HOME/sorvelin (an absolute XDG_STATE_HOME only, as
// the XDG rules say), by default ~/.local/state/sorvelin, created with mode 0700 when missing. A
// folder that cannot be created is logged and returned all the same: writing into it then fails with
// its own warning, and the station goes on.
QString StateFolder();

// The metrics file a metrikdosyasi value names: empty stays empty, a relative path is taken from the
// state folder (asked only then, as asking creates it).
QString MetricsFilePath(const QString& value, const std::function<QString()>& stateFolder = StateFolder);

// Why the station will not write its metrics to path (as MetricsFilePath gives it), in Turkish; empty
// when it may. Only a name ending in ".prom" (all the node exporter's textfile collector reads), and
// there only a new file or a regular one (links followed): never the settings file, by whatever path or
// link, nor a device, a FIFO, a folder or a path that does not resolve. Asked before every write.
QString MetricsTargetProblem(const QString& path);

// Why a value cannot be saved, in Turkish; empty when it can. A control character would break the line
// in the settings file or the label in the metrics file; a metrics path must be one MetricsTargetProblem
// accepts (a folder is named as such).
QString MetricsFileProblem(const QString& value, const std::function<QString()>& stateFolder = StateFolder);
QString StationNameProblem(const QString& value);

} // namespace sorvelin::izleme
