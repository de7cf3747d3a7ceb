// SPDX-License-Identifier: MIT
// Values as they lie in fbclient's messages: where each one is, and how it reads as text, number or
// integer and is written from an integer. Internal to the data layer.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstring>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class ThrowStatusWrapper;
} // namespace Firebird

namespace sorvelin::db::detail {

// Where one value of a message lives, and its type as described there.
struct Slot {
    unsigned type = 0; // SQL_* without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The slots of a message; none for a statement without one (meta null).
std::vector<Slot> Describe(Firebird::IMessageMetadata* meta, Firebird::ThrowStatusWrapper& status);

template <typename T> T Load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void Store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// VARCHAR or CHAR.
bool IsTextType(unsigned type);
// Read as text first and then as a number (VARCHAR, CHAR, BLOB).
bool ReadsAsText(unsigned type);

// An integer as the described numeric type wants it; false when it does not fit there.
bool StoreInteger(unsigned char* p, const Slot& slot, qint64 v);

// A value of any type but BLOB as text: CHAR without its trailing blanks, NUMERIC exactly, dates as
// dd.MM.yyyy. name is the column's, for the error a type without a text form throws.
QString TextOf(const Slot& slot, const unsigned char* p, const QString& name);
// A value of a number or boolean type; any other type is an Error.
double NumberOf(const Slot& slot, const unsigned char* p, const QString& name);
// The same rounded to the nearest integer; one out of qint64's range is an Error.
qint64 IntegerOf(const Slot& slot, const unsigned char* p, const QString& name);
// Text that holds a number: blanks around it ignored, blank text 0; a decimal comma is taken when the
// text has no point. Anything else is an Error naming the column.
double NumberFromText(const QString& text, const QString& name);
qint64 IntegerFromText(const QString& text, const QString& name);

} // namespace sorvelin::db::detail
