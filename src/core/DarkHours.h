// SPDX-License-Identifier: MIT
// The hours the shop-floor screen stays dark, [Ekran] ekrankapali: "22:00-08:00" or several ranges,
// "12:30-13:30, 22:00-07:30". The settings reader and the settings page read them by the same rule.
#pragma once

#include <QString>
#include <QTime>

#include <vector>

namespace sorvelin::ekran {

// One range of minutes since midnight. It holds its start and not its end, so 22:00-08:00 is dark from
// 22:00:00 up to 07:59:59; a start after its end crosses midnight.
struct DarkRange {
    int from = 0;
    int to = 0;
    bool operator==(const DarkRange&) const = default;
};

using DarkHours = std::vector<DarkRange>;

// A value as written, read: the ranges, or why it cannot be read (then hours is empty).
struct DarkHoursReading {
    DarkHours hours;
    QString problem; // in Turkish; empty when the value was read
};

// Ranges are HH:MM-HH:MM (H:MM too), 00:00 to 23:59, separated by commas, blanks allowed around each
// part; 24:00 may end a range. Ranges may touch or overlap. Equal ends are refused: 00:00-00:00 could
// mean all day as well as never; the whole day is 00:00-24:00. An empty or blank value is no dark hours;
// an empty range between commas is refused, as it is more likely a slip than meant.
DarkHoursReading ReadDarkHours(const QString& text);

// How dark hours are written, in Turkish, for the settings page's refusals.
QString DarkHoursRule();

// Whether time falls within one of the ranges; seconds do not count.
bool IsDark(const DarkHours& hours, QTime time);

} // namespace sorvelin::ekran
