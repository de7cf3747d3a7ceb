// SPDX-License-Identifier: MIT
// The process-wide number, date and time formats on which every display relies.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    int CurrencyDecimals = 2;
    QString CurrencyString;
    int CurrencyFormat = 0;   // position of the currency string, from the regional settings
    int NegCurrFormat = 0;    // form of negative amounts, from the regional settings
    QChar DateSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QChar TimeSeparator;
    QString TimeAMString;
    QString TimePMString;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QChar ListSeparator;
    QStringList ShortMonthNames; // 12 entries
    QStringList LongMonthNames;
    QStringList ShortDayNames;   // 7 entries, Sunday first
    QStringList LongDayNames;
};

// The current process-wide record.
const TFormatSettings& FormatSettings();

// Builds the record from the user's locale, overrides the Turkish separators and patterns, and
// replaces the process-wide record with it.
void ApplyNumberFormats();

// Formats a date/time with a pattern of d, m, y, h, n, s letters (doubled for two digits, "yyyy" for
// four), "/" and ":" as the separators of the process-wide record, other characters copied.
QString FormatDateTimeText(const QString& pattern, const QDateTime& value,
                           const TFormatSettings& fmt = FormatSettings());

// The clock pane text: short date, a blank, long time ("05.03.2024 14:07:09").
QString ClockText(const QDateTime& value);

// Decimals written at most by FormatNumberMask, whatever the mask asks for.
inline constexpr int kMaxMaskDecimals = 18;

// Writes value by a number mask: "0" a digit always written, "#" a digit written when significant,
// "," among the digit places groups thousands, "." the decimal point; every other character is copied.
// Rounds half away from zero on the value's 15-significant-digit decimal form.
QString FormatNumberMask(const QString& mask, double value, const TFormatSettings& fmt = FormatSettings());
