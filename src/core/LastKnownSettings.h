// SPDX-License-Identifier: MIT
// [Sorvelin] cevrimdisi and cevrimdisisure: whether a scan the server cannot answer shows what this
// station last read of the product, and for how many hours such a reading may stand. The station and the
// settings dialog take the names, limits and rules from here.
#pragma once

#include "core/SettingsSection.h"

#include <QString>

namespace sorvelin {

inline const QString kLastKnownKey = QStringLiteral("cevrimdisi");
inline const QString kLastKnownHoursKey = QStringLiteral("cevrimdisisure");

inline constexpr int kDefaultLastKnownHours = 24;
inline constexpr int kMinLastKnownHours = 1;
inline constexpr int kMaxLastKnownHours = 168;

struct LastKnownSettings {
    bool on = false;                     // cevrimdisi=E
    int hours = kDefaultLastKnownHours;  // cevrimdisisure, within kMinLastKnownHours..kMaxLastKnownHours
    // Why cevrimdisisure was not taken as written, in Turkish; empty when it was (or is empty).
    QString problem;

    bool operator==(const LastKnownSettings&) const = default;
};

// From the [Sorvelin] section as written. The flag is a yes/no code that defaults to no. A whole number of
// hours outside the limits is clamped to them (a week at most: a price shown is a price the shop may have
// to honour); one that is not a whole number takes kDefaultLastKnownHours. Either says why in problem.
LastKnownSettings LastKnownSettingsFrom(const SectionValue& sorvelin);

} // namespace sorvelin
