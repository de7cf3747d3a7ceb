// SPDX-License-Identifier: MIT
#include "core/DarkHours.h"

#include "core/Formats.h"

#include <QRegularExpression>

#include <optional>

namespace sorvelin::ekran {

namespace {

// Turns a written list of dark hours into ranges of minutes since midnight, and tells whether a
// clock time falls in one. ReadDarkHours splits the text at commas and hands each part to
// readRange, which reads both ends through minuteOfDay. The first unreadable part ends the
// reading: ranges already gathered are dropped and the reason goes out with the writing rule.
// IsDark relies on what the parsing guarantees, that the two ends of a range differ.
constexpr int kMinutesPerDay = 24 * 60;

// "8:05" or "08:05" as minutes since midnight; ASCII digits only, as a keyboard layout can give others.
// 24:00 only where end says so: a range may end with the day, none begins after it.
std::optional<int> minuteOfDay(const QString& text, bool end)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int minutes = hour * 60 + minute;
    // The minute needs its own test: 23:60 also comes to 1440 and would otherwise pass as the end
    // of the day.
    if (minute > 59 || minutes > (end ? kMinutesPerDay : kMinutesPerDay - 1))
        return std::nullopt;
    return minutes;
}

// Why one comma-separated part cannot be read; empty when it can, with range filled.
QString readRange(const QString& part, DarkRange& range)
{
    const QString shown = part.trimmed();
    if (shown.isEmpty())
        return QStringLiteral("virgüller arasında boş bir aralık var");
    const QStringList ends = shown.split(u'-');
    if (ends.size() != 2)
        return QStringLiteral("“%1” bir aralık değil").arg(shown);
    const std::optional<int> from = minuteOfDay(ends[0], false);
    const std::optional<int> to = minuteOfDay(ends[1], true);
    if (!from || !to)
        return QStringLiteral("“%1” içinde SS:DD biçiminde olmayan ya da 00:00-24:00 dışında bir saat var").arg(shown);
    if (*from == *to)
        return QStringLiteral("“%1” aralığının başı ile sonu aynı").arg(shown);
    // The ends are kept as written, not put in order: 22:00-08:00 becomes {1320, 480}, and from >
    // to is how IsDark recognises a range over midnight.
    range = {*from, *to};
    return {};
}

} // namespace

DarkHoursReading ReadDarkHours(const QString& text)
{
    DarkHoursReading reading;
    const QString value = TrimControl(text);
    if (value.isEmpty())
        return reading;
    for (const QString& part : value.split(u',')) {
        DarkRange range;
        const QString problem = readRange(part, range);
        if (!problem.isEmpty()) {
            reading.hours.clear();
            // The two-argument arg fills both places in one pass, so a %2 typed into the setting
            // and quoted in problem is not replaced.
            reading.problem = QStringLiteral("Ekran kapalı saatleri okunamadı: %1. %2").arg(problem, DarkHoursRule());
            return reading;
        }
        reading.hours.push_back(range);
    }
    return reading;
}

QString DarkHoursRule()
{
    return QStringLiteral("Her aralık SS:DD-SS:DD biçiminde yazılır, aralıklar virgülle ayrılır "
                          "(ör. 22:00-08:00, 12:30-13:30); başı ile sonu aynı olamaz, bütün gün 00:00-24:00'tür.");
}

bool IsDark(const DarkHours& hours, QTime time)
{
    // An invalid QTime gives -1 for hour and minute; the resulting -61 would count as dark in a
    // range that crosses midnight.
    if (!time.isValid())
        return false;
    const int minute = time.hour() * 60 + time.minute();
    for (const DarkRange& r : hours) {
        // For {1320, 480}, 23:30 (1410) passes the first half of the second test and 07:59 (479)
        // the other, while 08:00 (480) passes neither.
        const bool within = r.from < r.to ? (minute >= r.from && minute < r.to)
                                           : (minute >= r.from || minute < r.to);
        if (within)
            return true;
    }
    return false;
}

} // namespace sorvelin::ekran
