// SPDX-License-Identifier: MIT
#include "Ses/SpokenWords.h"

#include "core/Formats.h"
#include "core/UnitPrice.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sorvelin::ses {

namespace {

struct CurrencyWords {
    QString unit;
    QString cent;
};

// As CurrencySuffix reads DOVIZ: 2 dollars, 3 euros, anything else lira.
CurrencyWords currencyWords(int currency)
{
    switch (currency) {
    case 2:
        return {QStringLiteral("dolar"), QStringLiteral("sent")};
    case 3:
        return {QStringLiteral("avro"), QStringLiteral("sent")};
    default:
        return {QStringLiteral("lira"), QStringLiteral("kuruş")};
    }
}

// "1234567" -> "1.234.567"; leading zeros dropped, "0" kept.
QString grouped(QString digits)
{
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return digits;
}

// The figures as the price mask rounds them, without grouping, with "." before the decimals.
TFormatSettings plainDigits()
{
    TFormatSettings fmt = FormatSettings();
    fmt.DecimalSeparator = u'.';
    fmt.ThousandSeparator = u',';
    return fmt;
}

// "kilosu 314 lira 14 kuruş": the unit price the name's quantity gave, said as a price is, after what it
// is per; empty when none shows. A scale label's price per kilogram is not said: its weight and amount are.
QString unitPriceWords(const ProductView& product, int decimals)
{
    const PriceRow& row = product.unitPrice;
    if (!row.shown || product.amountInFirstRow)
        return {};
    QString per;
    if (row.perUnit == PerMeasure(Measure::Kilogram))
        per = QStringLiteral("kilosu");
    else if (row.perUnit == PerMeasure(Measure::Litre))
        per = QStringLiteral("litresi");
    const QString price = PriceWords(row.value, product.currency, decimals);
    if (per.isEmpty() || price.isEmpty())
        return {};
    return per + u' ' + price;
}

} // namespace

QString PriceWords(double price, int currency, int decimals)
{
    if (!std::isfinite(price))
        return {};
    // The screen's own rounding, at the places it writes; kuruş have two of them.
    const int places = std::clamp(decimals, 0, 2);
    const QString mask = places == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(places, u'0');
    QString text = FormatNumberMask(mask, price, plainDigits());
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    const QString whole = grouped(point < 0 ? text : text.left(point));
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    fraction = fraction.leftJustified(2, u'0');
    const int cents = fraction.toInt();

    const CurrencyWords words = currencyWords(currency);
    QStringList said;
    if (negative && (whole != u"0" || cents != 0))
        said << QStringLiteral("eksi");
    if (whole != u"0" || cents == 0)
        said << whole << words.unit;
    if (cents != 0)
        said << QString::number(cents) << words.cent;
    return said.join(u' ');
}

QString WeightWords(qint64 grams)
{
    QStringList said;
    if (grams < 0)
        said << QStringLiteral("eksi");
    // Through unsigned, so that the most negative weight has a magnitude too.
    const quint64 magnitude = grams < 0 ? quint64(0) - quint64(grams) : quint64(grams);
    const quint64 kilos = magnitude / 1000;
    const quint64 rest = magnitude % 1000;
    if (kilos != 0)
        said << grouped(QString::number(kilos)) << QStringLiteral("kilo");
    if (rest != 0 || kilos == 0)
        said << QString::number(rest) << QStringLiteral("gram");
    return said.join(u' ');
}

QString ProductWords(const ProductView& product, int decimals)
{
    const auto price = [&](const PriceRow& row) { return PriceWords(row.value, product.currency, decimals); };

    QString priceSaid;
    if (product.amountInFirstRow) {
        QStringList label;
        if (product.grams)
            label << WeightWords(*product.grams);
        if (product.rows[0].shown)
            label << price(product.rows[0]);
        label.removeAll(QString());
        priceSaid = label.join(QStringLiteral(", "));
    } else if (product.discount && product.rows[product.mainRow()].shown) {
        priceSaid = QStringLiteral("indirimli fiyat ") + price(product.rows[product.mainRow()]);
    } else {
        const auto first = std::find_if(product.rows.begin(), product.rows.end(),
                                        [](const PriceRow& row) { return row.shown; });
        if (first != product.rows.end())
            priceSaid = price(*first);
    }
    const QString perUnit = unitPriceWords(product, decimals);
    if (!priceSaid.isEmpty() && !perUnit.isEmpty())
        priceSaid += QStringLiteral(", ") + perUnit;
    // The screen says the price may be stale; so does the voice, before the price.
    if (!priceSaid.isEmpty() && !product.lastKnown.isEmpty())
        priceSaid = QStringLiteral("son bilinen fiyat, ") + priceSaid;

    // A name may carry the database's line breaks and runs of blanks; they would only make pauses.
    const QString name = TrimControl(product.name).simplified();
    if (name.isEmpty())
        return priceSaid;
    if (priceSaid.isEmpty())
        return name;
    // A full stop between them gives the voice its pause, unless the name already ends a sentence.
    static const QString kEnds = QStringLiteral(".!?:;,");
    return name + (kEnds.contains(name.back()) ? QStringLiteral(" ") : QStringLiteral(". ")) + priceSaid;
}

QString NotFoundWords()
{
    return QStringLiteral("Ürün bulunamadı");
}

} // namespace sorvelin::ses
