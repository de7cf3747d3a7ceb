// SPDX-License-Identifier: MIT
#include "core/Formats.h"

#include "core/Error.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sorvelin {

namespace {

// Writes numbers and dates as text by Delphi-style masks, with separators and names from one
// shared record that ApplyNumberFormats can refill. A date is written in a single walk over its
// pattern. A number takes more steps: the mask is scanned to count its places, the value is
// rounded as decimal digits to fit them, and a second walk puts the digits into the places. Both
// scans of a number mask must agree on what is a place and what is quoted text, or digits land in
// the wrong places.
TFormatSettings& currentRecord()
{
    // Filled with the same overrides on first use, so nothing ever formats with the bare locale.
    static TFormatSettings record = FormatSettingsFromLocale(QLocale());
    return record;
}

QString padded(int number, int width)
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QString nameAt(const QStringList& names, qsizetype index)
{
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

// Rounds the value's 15-significant-digit decimal form at `decimals` places, halves away from zero, so a
// price reads as it was written and not as its nearest binary fraction.
DecimalDigits roundedDigits(double magnitude, int decimals)
{
    DecimalDigits result = SignificantDigits(magnitude);
    // The digits stand for 0.digits times ten to the exponent, so this is how many of them stay.
    // 12.345 at two places has digits 12345 and exponent 2: four stay, the fifth is a 5, and the
    // result is 12.35.
    const int keep = result.exponent + decimals;
    // The first digit lies beyond the place that decides rounding, as in 0.004 at one place, so
    // the result is zero. At keep 0 the first digit still decides: 0.005 at two places becomes
    // 0.01.
    if (keep < 0)
        return {};
    if (static_cast<std::size_t>(keep) < result.digits.size()) {
        const bool roundUp = result.digits[static_cast<std::size_t>(keep)] >= '5';
        result.digits.resize(static_cast<std::size_t>(keep));
        if (roundUp) {
            // Carries through trailing nines. 9.996 at two places keeps 999, which turns into 000;
            // the 1 put in front and the raised exponent make it 10.
            std::size_t i = result.digits.size();
            while (i > 0 && result.digits[i - 1] == '9')
                result.digits[--i] = '0';
            if (i > 0) {
                ++result.digits[i - 1];
            } else {
                result.digits.insert(result.digits.begin(), '1');
                ++result.exponent;
            }
        }
    }
    // FormatNumberMask takes the digits left here as the decimals worth writing, so zeros at the
    // end must go or '#' places would show them.
    while (!result.digits.empty() && result.digits.back() == '0')
        result.digits.pop_back();
    if (result.digits.empty())
        return {};
    return result;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// Copies the quoted text that opens at `open`, without its quotes, to out (when given) and returns the
// index past it; an unclosed quote runs to the end.
qsizetype copyQuoted(QString* out, const QString& text, qsizetype open)
{
    // The search is for the same kind of quote that opened the text, so the other kind inside it
    // is copied as it stands.
    const qsizetype close = text.indexOf(text.at(open), open + 1);
    const qsizetype stop = close < 0 ? text.size() : close;
    if (out)
        out->append(QStringView(text).mid(open + 1, stop - open - 1));
    return close < 0 ? stop : close + 1;
}

struct MaskLayout {
    qsizetype intPlaceholders = 0;
    qsizetype fracPlaceholders = 0;
    qsizetype firstIntZero = -1; // among the integer placeholders
    qsizetype lastFracZero = -1; // among the placeholders after the point
    bool hasPoint = false;
    bool grouping = false;
};

// Counts the places before any digit is written, since the first integer place must know how many
// follow it. "#,##0.00" gives 4 integer places with the first zero at 3, 2 decimal places with the
// last zero at 1, and grouping.
MaskLayout scanMask(const QString& mask)
{
    MaskLayout layout;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask.at(i);
        if (isQuote(c)) {
            // Quoted text is skipped whole, so a 0, point or comma inside it is neither a place
            // nor a switch.
            i = copyQuoted(nullptr, mask, i);
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (layout.hasPoint) {
                if (c == u'0')
                    layout.lastFracZero = layout.fracPlaceholders;
                ++layout.fracPlaceholders;
            } else {
                if (c == u'0' && layout.firstIntZero < 0)
                    layout.firstIntZero = layout.intPlaceholders;
                ++layout.intPlaceholders;
            }
        } else if (c == u'.') {
            layout.hasPoint = true;
        } else if (c == u',') {
            layout.grouping = true;
        }
        ++i;
    }
    return layout;
}

} // namespace

DecimalDigits SignificantDigits(double value)
{
    // Zero, NaN and infinity all give no digits, so a caller that must tell them apart has to test
    // the value first.
    if (!std::isfinite(value) || value == 0)
        return {};
    // d.dddddddddddddde±x; to_chars ignores the C locale, which Qt sets from the environment.
    char buffer[40];
    // One digit before the point and 14 after it make the 15 significant digits. The sign is
    // dropped here; the caller writes it.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t ePos = text.find('e');

    DecimalDigits result;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            result.digits.push_back(text[i]);
    }
    std::string_view exponentText = text.substr(ePos + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1); // from_chars takes a '-' but no '+'
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // Moves the point from after the first digit to before it: 12.5 is written 1.25e+01 and
    // becomes digits 125 with exponent 2, and 0.05 becomes digit 5 with exponent -1.
    result.exponent = exponent + 1;
    while (!result.digits.empty() && result.digits.back() == '0')
        result.digits.pop_back();
    return result;
}

TFormatSettings FormatSettingsFromLocale(const QLocale& locale)
{
    TFormatSettings fmt;
    // Stand-alone names, as Windows keeps them for the month and day name fields.
    for (int month = 1; month <= 12; ++month) {
        fmt.ShortMonthNames << locale.standaloneMonthName(month, QLocale::ShortFormat);
        fmt.LongMonthNames << locale.standaloneMonthName(month, QLocale::LongFormat);
    }
    // Sunday, Qt's day 7, goes first; FormatDateTimeText finds a name with dayOfWeek() % 7 and
    // depends on this order.
    for (int day : {7, 1, 2, 3, 4, 5, 6}) {
        fmt.ShortDayNames << locale.standaloneDayName(day, QLocale::ShortFormat);
        fmt.LongDayNames << locale.standaloneDayName(day, QLocale::LongFormat);
    }

    // These are fixed whatever the locale, which supplies just the month and day names.
    fmt.DecimalSeparator = u',';
    fmt.ThousandSeparator = u'.';
    fmt.DateSeparator = u'.';
    fmt.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fmt.TimeSeparator = u':';
    fmt.LongTimeFormat = QStringLiteral("hh:nn:ss");
    return fmt;
}

QString FormatDateTimeText(const QString& pattern, const QDateTime& value, const TFormatSettings& fmt)
{
    if (!value.isValid())
        throw sorvelin::Error(QStringLiteral("Geçersiz tarih/saat değeri."));
    const QDate date = value.date();
    const QTime time = value.time();

    QString out;
    char16_t lastLetter = 0;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (isQuote(c)) {
            i = copyQuoted(&out, pattern, i);
            continue;
        }
        const char16_t upper = c.toUpper().unicode();
        // Anything but A to Z is literal or a separator, and it leaves lastLetter alone, which is
        // how the mm in "hh:mm" still sees the hour before it.
        if (upper < u'A' || upper > u'Z') {
            if (c == u'/')
                out += fmt.DateSeparator;
            else if (c == u':')
                out += fmt.TimeSeparator;
            else
                out += c;
            ++i;
            continue;
        }

        qsizetype count = 1;
        while (i + count < pattern.size() && pattern.at(i + count).toUpper() == upper)
            ++count;
        // As in Delphi, m right after an hour (separators aside) is the minute.
        char16_t letter = upper == u'M' && lastLetter == u'H' ? u'N' : upper;
        // Stores the letter after the change to N, so in "hh:mm mm" the first mm is the minute and
        // the second the month.
        lastLetter = letter;
        switch (letter) {
        case u'D':
            // One letter gives the bare number and two pad it with a zero: the 5th is "5" or "05".
            // Three give the short name, more the long one.
            if (count <= 2)
                out += padded(date.day(), static_cast<int>(count));
            else
                out += nameAt(count == 3 ? fmt.ShortDayNames : fmt.LongDayNames, date.dayOfWeek() % 7);
            break;
        case u'M':
            if (count <= 2)
                out += padded(date.month(), static_cast<int>(count));
            else
                out += nameAt(count == 3 ? fmt.ShortMonthNames : fmt.LongMonthNames, date.month() - 1);
            break;
        case u'Y':
            if (count <= 2)
                out += padded(std::abs(date.year()) % 100, 2);
            else
                out += padded(date.year(), 4);
            break;
        case u'H':
            out += padded(time.hour(), count == 1 ? 1 : 2);
            break;
        case u'N':
            out += padded(time.minute(), count == 1 ? 1 : 2);
            break;
        case u'S':
            out += padded(time.second(), count == 1 ? 1 : 2);
            break;
        // An unknown letter run is copied in its written case, but it has replaced lastLetter, so
        // an m after it is the month again.
        default:
            out += QStringView(pattern).mid(i, count);
            break;
        }
        i += count;
    }
    return out;
}

QString ClockText(const QDateTime& value)
{
    const TFormatSettings& fmt = FormatSettings();
    return FormatDateTimeText(fmt.ShortDateFormat, value, fmt) + u' ' +
           FormatDateTimeText(fmt.LongTimeFormat, value, fmt);
}

QString FormatNumberMask(const QString& mask, double value, const TFormatSettings& fmt)
{
    // Tested first because roundedDigits returns no digits for these values, and they would be
    // written as zero.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const MaskLayout layout = scanMask(mask);
    // Places beyond the cap write nothing, as fracWritten never exceeds decimals.
    const int decimals = static_cast<int>(std::min<qsizetype>(layout.fracPlaceholders, kMaxMaskDecimals));
    const DecimalDigits rounded = roundedDigits(std::fabs(value), decimals);
    const auto& digits = rounded.digits;
    const auto digitCount = static_cast<int>(digits.size());

    // Integer digits, all of them, then the leading zeros the '0' places ask for.
    QString intText;
    if (rounded.exponent > 0) {
        intText = QString::fromLatin1(digits.data(), std::min(digitCount, rounded.exponent));
        // Trailing zeros were stripped from the digits, so 1200 arrives as 12 with exponent 4 and
        // gets its two zeros back here.
        if (rounded.exponent > digitCount)
            intText += QString(rounded.exponent - digitCount, u'0');
    }
    if (layout.firstIntZero >= 0) {
        // Every place from the first '0' on must be filled, '#' places after it too: "0##" writes
        // 7 as 007.
        const qsizetype minInt = layout.intPlaceholders - layout.firstIntZero;
        if (intText.size() < minInt)
            intText.prepend(QString(minInt - intText.size(), u'0'));
    }

    const int minFrac = static_cast<int>(std::min<qsizetype>(layout.lastFracZero + 1, decimals));
    // At least up to the last '0' place, further if real digits remain: "0.0##" gives one decimal
    // for 2.5 and three for 2.125.
    const int fracWritten = std::max(minFrac, digitCount - rounded.exponent);
    auto fracDigit = [&](qsizetype j) {
        const qsizetype pos = rounded.exponent + j;
        // Positions outside the digits are zeros. For 0.05 the exponent is -1, so the first
        // decimal falls at -1 and reads 0, the second at 0 and reads 5.
        return pos >= 0 && pos < digitCount ? QLatin1Char(digits[static_cast<std::size_t>(pos)])
                                            : QLatin1Char('0');
    };

    // Delphi writes nothing at all for a zero with no '0' place; a shown price must never be blank.
    if (intText.isEmpty() && fracWritten == 0)
        intText = QStringLiteral("0");

    const bool grouping = layout.grouping && !fmt.ThousandSeparator.isNull();
    const qsizetype intLength = intText.size();
    QString out;
    auto writeInt = [&](qsizetype from, qsizetype to) {
        // from is negative when the mask has more places than the number has digits; such places
        // write nothing and, as separators follow a digit, leave no stray separator.
        for (qsizetype p = std::max<qsizetype>(from, 0); p <= to && p < intLength; ++p) {
            out += intText.at(p);
            const qsizetype left = intLength - 1 - p;
            if (grouping && left > 0 && left % 3 == 0)
                out += fmt.ThousandSeparator;
        }
    };

    // The sign depends on the rounded digits, so -0.004 under "0.00" is written without a minus.
    if (!digits.empty() && value < 0)
        out += u'-';
    if (layout.intPlaceholders == 0 && !layout.hasPoint)
        writeInt(0, intLength - 1); // no places at all: the number leads

    // Integer place k stands for intText position offset + k; the first place takes the extra digits.
    const qsizetype offset = intLength - layout.intPlaceholders;
    qsizetype intPlace = 0;
    qsizetype fracPlace = 0;
    bool pointSeen = false;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask.at(i);
        if (isQuote(c)) {
            i = copyQuoted(&out, mask, i);
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (pointSeen) {
                if (fracPlace < fracWritten)
                    out += fracDigit(fracPlace);
                ++fracPlace;
            } else {
                // With 12345 under "00-00" the offset is 1: the first place writes 12, the second
                // 3, and after the dash come 4 and 5, giving 123-45.
                writeInt(intPlace == 0 ? 0 : offset + intPlace, offset + intPlace);
                ++intPlace;
            }
        } else if (c == u'.') {
            // Later points in the mask are dropped. With no integer places, as in ".00", the whole
            // integer part is written here, before the separator.
            if (!pointSeen) {
                pointSeen = true;
                if (layout.intPlaceholders == 0)
                    writeInt(0, intLength - 1);
                // No decimals, no separator: "0.##" writes 3 as "3".
                if (fracWritten > 0)
                    out += fmt.DecimalSeparator;
            }
        } else if (c != u',') {
            out += c;
        }
        ++i;
    }
    return out;
}

} // namespace sorvelin

const TFormatSettings& FormatSettings()
{
    return sorvelin::currentRecord();
}

void ApplyNumberFormats()
{
    // Assigns into the existing record, so references obtained from FormatSettings stay valid and
    // show the new values.
    sorvelin::currentRecord() = sorvelin::FormatSettingsFromLocale(QLocale());
}

QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Cuts every code unit up to the space, control characters included; a no-break space stays,
    // unlike with QString::trimmed. Text made up of such characters alone comes out empty.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
