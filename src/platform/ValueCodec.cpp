// SPDX-License-Identifier: MIT
#include "platform/ValueCodec.h"

#include "core/Error.h"

#include <firebird/Interface.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

namespace sorvelin::db::detail {

namespace {

QString typeName(unsigned type)
{
    return QStringLiteral("SQL tipi %1").arg(type);
}

// A SMALLINT, INTEGER or BIGINT value as it lies in a message, before its scale.
qint64 loadInteger(const Slot& slot, const unsigned char* p)
{
    switch (slot.type) {
    case SQL_SHORT:
        return Load<qint16>(p);
    case SQL_LONG:
        return Load<qint32>(p);
    default:
        return Load<qint64>(p);
    }
}

qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

qint64 roundToInteger(double v, const QString& name)
{
    const double r = std::round(v);
    // 2^63 is exact in a double; anything at or beyond it does not fit
    if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw Error(QStringLiteral("Alan tamsayıya sığmıyor: %1").arg(name));
    return static_cast<qint64>(r);
}

} // namespace

std::vector<Slot> Describe(Firebird::IMessageMetadata* meta, Firebird::ThrowStatusWrapper& status)
{
    std::vector<Slot> slots(meta ? meta->getCount(&status) : 0u);
    for (unsigned i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        s.type = meta->getType(&status, i) & ~1u;
        s.subType = meta->getSubType(&status, i);
        s.scale = meta->getScale(&status, i);
        s.length = meta->getLength(&status, i);
        s.charset = meta->getCharSet(&status, i);
        s.offset = meta->getOffset(&status, i);
        s.nullOffset = meta->getNullOffset(&status, i);
    }
    return slots;
}

bool IsTextType(unsigned type)
{
    return type == SQL_VARYING || type == SQL_TEXT;
}

bool ReadsAsText(unsigned type)
{
    return IsTextType(type) || type == SQL_BLOB;
}

bool StoreInteger(unsigned char* p, const Slot& slot, qint64 v)
{
    switch (slot.type) {
    case SQL_FLOAT:
        Store(p, static_cast<float>(v));
        return true;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        Store(p, static_cast<double>(v));
        return true;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        if (slot.scale > 0 || slot.scale < -18)
            return false;
        const qint64 factor = pow10(-slot.scale);
        if (v > std::numeric_limits<qint64>::max() / factor ||
            v < std::numeric_limits<qint64>::min() / factor)
            return false;
        const qint64 scaled = v * factor;
        if (slot.type == SQL_SHORT) {
            if (scaled < std::numeric_limits<qint16>::min() || scaled > std::numeric_limits<qint16>::max())
                return false;
            Store(p, static_cast<qint16>(scaled));
        } else if (slot.type == SQL_LONG) {
            if (scaled < std::numeric_limits<qint32>::min() || scaled > std::numeric_limits<qint32>::max())
                return false;
            Store(p, static_cast<qint32>(scaled));
        } else {
            Store(p, scaled);
        }
        return true;
    }
    default:
        return false;
    }
}

QString TextOf(const Slot& slot, const unsigned char* p, const QString& name)
{
    switch (slot.type) {
    case SQL_VARYING:
        return QString::fromUtf8(reinterpret_cast<const char*>(p + sizeof(quint16)), Load<quint16>(p));
    case SQL_TEXT: {
        qsizetype size = slot.length;
        while (size > 0 && p[size - 1] == ' ')
            --size;
        return QString::fromUtf8(reinterpret_cast<const char*>(p), size);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = loadInteger(slot, p);
        if (slot.scale >= 0)
            return QString::number(v * pow10(slot.scale));
        const qint64 factor = pow10(-slot.scale);
        const quint64 magnitude = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
        return QStringLiteral("%1%2.%3")
            .arg(v < 0 ? QStringLiteral("-") : QString())
            .arg(magnitude / static_cast<quint64>(factor))
            .arg(magnitude % static_cast<quint64>(factor), -slot.scale, 10, QLatin1Char('0'));
    }
    case SQL_FLOAT:
        return QString::number(static_cast<double>(Load<float>(p)), 'g', 7);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QString::number(Load<double>(p), 'g', 15);
    case SQL_BOOLEAN:
        return *p ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_TYPE_DATE:
        return QDate::fromJulianDay(Load<ISC_DATE>(p) + 2400001).toString(QStringLiteral("dd.MM.yyyy"));
    case SQL_TYPE_TIME:
        return QTime::fromMSecsSinceStartOfDay(static_cast<int>(Load<ISC_TIME>(p) / 10))
            .toString(QStringLiteral("HH:mm:ss"));
    case SQL_TIMESTAMP: {
        const auto stamp = Load<ISC_TIMESTAMP>(p);
        const QDate date = QDate::fromJulianDay(stamp.timestamp_date + 2400001);
        const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(stamp.timestamp_time / 10));
        return QDateTime(date, time).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default:
        throw Error(QStringLiteral("Alan metin olarak okunamıyor: %1 (%2)").arg(name, typeName(slot.type)));
    }
}

double NumberOf(const Slot& slot, const unsigned char* p, const QString& name)
{
    switch (slot.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = loadInteger(slot, p);
        // dividing by the exact power of ten rounds 12345 at scale -2 to 123.45, multiplying by 0.01 does not
        return slot.scale < 0 ? static_cast<double>(v) / std::pow(10.0, -slot.scale)
                              : static_cast<double>(v) * std::pow(10.0, slot.scale);
    }
    case SQL_FLOAT:
        return static_cast<double>(Load<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Load<double>(p);
    case SQL_BOOLEAN:
        return *p ? 1.0 : 0.0;
    default:
        throw Error(QStringLiteral("Alan sayı olarak okunamıyor: %1 (%2)").arg(name, typeName(slot.type)));
    }
}

qint64 IntegerOf(const Slot& slot, const unsigned char* p, const QString& name)
{
    switch (slot.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (slot.scale == 0)
            return loadInteger(slot, p);
        return roundToInteger(NumberOf(slot, p, name), name);
    case SQL_FLOAT:
        return roundToInteger(static_cast<double>(Load<float>(p)), name);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return roundToInteger(Load<double>(p), name);
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    default:
        throw Error(QStringLiteral("Alan tamsayı olarak okunamıyor: %1 (%2)").arg(name, typeName(slot.type)));
    }
}

double NumberFromText(const QString& text, const QString& name)
{
    QString number = text.trimmed();
    if (number.isEmpty())
        return 0.0;
    if (!number.contains(u'.'))
        number.replace(u',', u'.');
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' geçerli bir sayı değil (alan %2)").arg(number, name));
    return v;
}

qint64 IntegerFromText(const QString& text, const QString& name)
{
    const QString number = text.trimmed();
    if (number.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = number.toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' geçerli bir tamsayı değil (alan %2)").arg(number, name));
    return v;
}

} // namespace sorvelin::db::detail
