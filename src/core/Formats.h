// SPDX-License-Identifier: MIT
// The process-wide number, date and time formats on which every display relies. The record, the current
// one and ApplyNumberFormats keep the shop design's names; the formatters are the station's own.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <string>

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QString ShortDateFormat;
    QChar TimeSeparator;
    QString LongTimeFormat;
    QStringList ShortMonthNames; // 12 entries
    QStringList LongMonthNames;
    QStringList ShortDayNames; // 7 entries, Sunday first
    QStringList LongDayNames;
};

// The current process-wide record. Before ApplyNumberFormats runs it already holds what that would
// give, so nothing ever formats with the bare locale.
const TFormatSettings& FormatSettings();

// Builds the record from the default locale (QLocale()), overrides the Turkish separators and
// patterns, and replaces the process-wide record with it.
void ApplyNumberFormats();

// Drops leading and trailing characters of code 32 or below (blanks and control characters).
QString TrimControl(const QString& text);

namespace sorvelin {

// A record with the locale's month and day names and the station's own separators and date and time
// patterns.
TFormatSettings FormatSettingsFromLocale(const QLocale& locale);

// Formats a date/time with a pattern of d, m, y, h, n, s letters (doubled for two digits, "yyyy" for
// four; "ddd"/"dddd" and "mmm"/"mmmm" the short/long names; m right after h is the minute), "/" and ":"
// as the separators of the record, quoted text copied without its quotes, other characters copied.
// An invalid value throws sorvelin::Error.
QString FormatDateTimeText(const QString& pattern, const QDateTime& value,
                           const TFormatSettings& fmt = FormatSettings());

// The clock pane text: short date, a blank, long time ("05.03.2024 14:07:09").
QString ClockText(const QDateTime& value);

// Decimals written at most by FormatNumberMask, whatever the mask asks for.
inline constexpr int kMaxMaskDecimals = 18;

// |value| = 0.digits × 10^exponent, digits being its 15 significant decimal digits without trailing zeros
// (none for zero): the decimal form FormatNumberMask rounds, for arithmetic that must agree with the text.
// NaN and infinities have no digits; check for them first.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};
DecimalDigits SignificantDigits(double value);

// Writes value by a number mask: "0" a digit always written, "#" a digit written when significant,
// "," groups thousands, the first "." is the decimal point (neither is written as it stands); quoted
// text is copied without its quotes and every other character as it stands. All integer digits are
// written; a value that rounds to zero with no "0" place is written "0", never blank. Rounds half
// away from zero on the value's 15-significant-digit decimal form. NaN and infinities give "NAN",
// "INF" and "-INF".
QString FormatNumberMask(const QString& mask, double value, const TFormatSettings& fmt = FormatSettings());

} // namespace sorvelin
