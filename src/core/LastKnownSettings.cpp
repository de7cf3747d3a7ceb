// SPDX-License-Identifier: MIT
#include "core/LastKnownSettings.h"

#include "core/Formats.h"

#include <algorithm>

namespace sorvelin {

// Fills one settings value from the section, flag before hours, so the flag stands even when the
// hours are empty or unreadable; both early returns leave the default hours in place.
LastKnownSettings LastKnownSettingsFrom(const SectionValue& sorvelin)
{
    LastKnownSettings s;
    s.on = CodeToBool(TrimControl(sorvelin(kLastKnownKey)), QStringLiteral("H"));
    const QString written = TrimControl(sorvelin(kLastKnownHoursKey));
    if (written.isEmpty())
        return s;
    bool ok = false;
    const qlonglong hours = written.toLongLong(&ok, 10);
    if (!ok) {
        s.problem = QStringLiteral("%1=%2 okunamadı; %3 saat kullanılıyor.")
                        .arg(kLastKnownHoursKey, written)
                        .arg(kDefaultLastKnownHours);
        return s;
    }
    // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed to int; 200
    // becomes 168, and the comparison below then fills problem.
    s.hours = static_cast<int>(std::clamp<qlonglong>(hours, kMinLastKnownHours, kMaxLastKnownHours));
    if (s.hours != hours)
        s.problem = QStringLiteral("%1=%2 %3 ile %4 saat arasında değil; %5 saat kullanılıyor.")
                        .arg(kLastKnownHoursKey, written)
                        .arg(kMinLastKnownHours)
                        .arg(kMaxLastKnownHours)
                        .arg(s.hours);
    return s;
}

} // namespace sorvelin
