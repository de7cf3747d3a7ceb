// SPDX-License-Identifier: MIT
#include "platform/Query.h"

#include "platform/DatabaseErrors.h"
#include "platform/DatabaseImpl.h"

#include <algorithm>
#include <cstring>

namespace sorvelin::db {

using namespace detail;
using Firebird::FbException;
using Firebird::IMessageMetadata;
using Firebird::IStatus;
using Firebird::ThrowStatusWrapper;

// Runs one parameterised SQL text on a Connection and hands out its rows one at a time. setSql
// parses the text and sizes the parameter list; open() has run() take a statement, pack the
// parameters into one raw message, open the cursor and fetch the first row. next() overwrites the
// same row buffer, and the field readers look up a Slot by name and decode from it, so they see
// only the current row. closeCursor ends the cursor and gives the statement back, whether close()
// or DropCursor asks for it.
struct Query::Impl {
    Connection& connection;
    QString sql;
    std::shared_ptr<const ParsedSql> parsed;

    struct Param {
        enum Kind { Null, Text, Int } kind = Null;
        QByteArray text;
        qint64 number = 0;
    };
    // One entry per name in parsed->names, not per marker: parsed->marker[i] gives the index here
    // for the i-th marker, so a name used twice is set once and sent twice.
    std::vector<Param> params;

    CachedStatement* statement = nullptr;
    fb::Ref<Firebird::IResultSet> cursor;
    fb::Ref<IMessageMetadata> customInput; // only when a value needs a type other than the described one
    std::vector<unsigned char> input;
    // Shared with the statement, so column names and offsets remain usable after the statement is
    // released.
    std::shared_ptr<const Layout> layout;
    std::vector<unsigned char> row;
    bool hasRow = false;
    bool atEnd = false;
    // Set when the cursor was dropped with rows still to come; next() then throws instead of
    // reporting a normal end.
    bool lostCursor = false;
    int fetched = 0;

    explicit Impl(Connection& c) : connection(c) {}

    void run(ThrowStatusWrapper& st);
    void buildInput(ThrowStatusWrapper& st);
    void releaseStatement() noexcept;
    void closeCursor(bool talk) noexcept;
    const Slot& column(const QString& name) const;
    const unsigned char* value(const Slot& slot) const;
    QString blobText(const Slot& slot, const QString& name) const;
};

namespace {

constexpr unsigned kCharsetUtf8 = 4;

// Does the value go into the parameter as the server described it?
bool fitsDescribed(const Query::Impl::Param& param, const Slot& slot)
{
    switch (param.kind) {
    case Query::Impl::Param::Null:
        return true;
    case Query::Impl::Param::Text:
        // Lengths are UTF-8 bytes, not characters: "ş" counts as two.
        return IsTextType(slot.type) && static_cast<unsigned>(param.text.size()) <= slot.length;
    case Query::Impl::Param::Int: {
        unsigned char scratch[8];
        // A trial store into a scratch buffer: only the answer whether the number fits this slot
        // matters, the bytes are thrown away.
        return StoreInteger(scratch, slot, param.number);
    }
    }
    return false;
}

} // namespace

void Query::Impl::buildInput(ThrowStatusWrapper& st)
{
    const CachedStatement& cached = *statement;
    const std::vector<qsizetype>& marker = parsed->marker;
    const std::vector<Slot>* slots = &cached.inputs;
    unsigned length = cached.inputLength;
    std::vector<Slot> custom;

    customInput.reset();
    bool allFit = true;
    for (size_t i = 0; i < marker.size() && allFit; ++i)
        allFit = fitsDescribed(params[static_cast<size_t>(marker[i])], cached.inputs[i]);
    if (!allFit) {
        // Describe the odd values by what they are and let the server convert them: text longer than the
        // column, a number for a text parameter and the like.
        fb::Ref<Firebird::IMetadataBuilder> builder(cached.inMeta->getBuilder(&st));
        // Only the misfits are redescribed; the rest keep the server's description. Text of 5
        // bytes for a slot of length 3 becomes SQL_VARYING of length 5.
        for (size_t i = 0; i < marker.size(); ++i) {
            const Param& param = params[static_cast<size_t>(marker[i])];
            if (fitsDescribed(param, cached.inputs[i]))
                continue;
            const unsigned index = static_cast<unsigned>(i);
            if (param.kind == Param::Text) {
                builder->setType(&st, index, SQL_VARYING);
                builder->setSubType(&st, index, 0);
                builder->setScale(&st, index, 0);
                // Empty text still gets a declared length of 1; its real length of 0 goes into the
                // message below.
                builder->setLength(&st, index,
                                   static_cast<unsigned>(std::max<qsizetype>(param.text.size(), 1)));
                builder->setCharSet(
                    &st, index, IsTextType(cached.inputs[i].type) ? cached.inputs[i].charset : kCharsetUtf8);
            } else {
                builder->setType(&st, index, SQL_INT64);
                builder->setSubType(&st, index, 0);
                builder->setScale(&st, index, 0);
                builder->setLength(&st, index, sizeof(qint64));
            }
        }
        customInput.reset(builder->getMetadata(&st));
        // Changed types and lengths move the offsets, so slots and message length must be read
        // again from the new metadata before anything is stored.
        custom = Describe(customInput.get(), st);
        length = customInput->getMessageLength(&st);
        slots = &custom;
    }

    input.assign(length, 0); // every null indicator starts at 0: not null
    for (size_t i = 0; i < marker.size(); ++i) {
        const Param& param = params[static_cast<size_t>(marker[i])];
        const Slot& slot = (*slots)[i];
        unsigned char* p = input.data() + slot.offset;
        switch (param.kind) {
        case Param::Null:
            // Only the indicator marks a null; the value bytes stay zero from the assign above.
            Store<qint16>(input.data() + slot.nullOffset, -1);
            break;
        case Param::Text: {
            const auto size = static_cast<unsigned>(param.text.size());
            if (slot.type == SQL_VARYING) {
                // A varying value is a 16-bit byte count followed directly by the bytes.
                Store(p, static_cast<quint16>(size));
                std::memcpy(p + sizeof(quint16), param.text.constData(), size);
            } else {
                std::memcpy(p, param.text.constData(), size);
                // Fixed-length text is padded with blanks: "AB" in a slot of length 5 gets three.
                // The subtraction cannot wrap, because text longer than its slot was turned into
                // SQL_VARYING above.
                std::memset(p + size, ' ', slot.length - size);
            }
            break;
        }
        case Param::Int:
            StoreInteger(p, slot, param.number);
            break;
        }
    }
}

// Takes a statement, opens its cursor and fetches the first row.
void Query::Impl::run(ThrowStatusWrapper& st)
{
    Connection::Impl& c = connection.impl();
    const Connection::Impl::Watched watched(c);
    statement = c.acquire(sql, parsed, this, st);
    buildInput(st);
    // This must be the metadata the buffer was laid out with, or the server would read values at
    // the wrong offsets.
    IMessageMetadata* inMeta = customInput ? customInput.get() : statement->inMeta.get();
    cursor.reset(statement->statement->openCursor(&st, c.ensureTransaction(st), inMeta,
                                                  input.empty() ? nullptr : input.data(),
                                                  statement->outMeta.get(), 0));
    layout = statement->layout;
    row.assign(layout->messageLength, 0);
    // Fetching the first row here keeps a failure inside open()'s try block, where the whole query
    // can still be run again.
    hasRow = cursor->fetchNext(&st, row.data()) == IStatus::RESULT_OK;
    atEnd = !hasRow;
    fetched = hasRow ? 1 : 0;
}

// Clears the statement's user mark before forgetting the pointer. Does nothing to the statement
// when none is held, so repeated calls are fine.
void Query::Impl::releaseStatement() noexcept
{
    if (statement)
        statement->user = nullptr;
    statement = nullptr;
    customInput.reset();
}

// With talk the cursor is closed on the server and a failure there is swallowed; without it only
// the local reference is released.
void Query::Impl::closeCursor(bool talk) noexcept
{
    if (cursor && talk) {
        ThrowStatusWrapper st(connection.impl().status());
        try {
            fb::CloseAndForget(cursor, st);
        } catch (const FbException&) {
            // released below
        }
    }
    // Has to come before the reset below, which would make the cursor look as if it had never been
    // open.
    if (cursor && !talk && !atEnd)
        lostCursor = true; // rows were still to come
    cursor.reset();
    releaseStatement();
}

void detail::DropCursor(Query::Impl& query, bool talk) noexcept
{
    query.closeCursor(talk);
}

const Slot& Query::Impl::column(const QString& name) const
{
    if (layout) {
        auto it = layout->byName.constFind(name);
        // The exact spelling wins, then upper case: "name" finds NAME, while a column spelled
        // "Name" is found only as "Name".
        if (it == layout->byName.constEnd())
            it = layout->byName.constFind(name.toUpper());
        if (it != layout->byName.constEnd())
            return layout->columns[static_cast<size_t>(*it)];
    }
    throw Error(QStringLiteral("Alan bulunamadı: %1").arg(name));
}

// The value's bytes, or null when it is null or there is no current row.
const unsigned char* Query::Impl::value(const Slot& slot) const
{
    // Any non-zero indicator means null. The returned pointer leads into the row buffer, so its
    // contents change with the next fetch.
    if (!hasRow || Load<qint16>(row.data() + slot.nullOffset) != 0)
        return nullptr;
    return row.data() + slot.offset;
}

QString Query::Impl::blobText(const Slot& slot, const QString& name) const
{
    Connection::Impl& c = connection.impl();
    // Other fields are already in the row buffer, but a blob's row value is just an id, so its
    // contents need a live attachment.
    if (!c.attachment)
        throw Error(QStringLiteral("Bağlantı kapalı; alan okunamıyor: %1").arg(name));
    ThrowStatusWrapper st(c.status());
    try {
        const Connection::Impl::Watched watched(c);
        auto id = Load<ISC_QUAD>(row.data() + slot.offset);
        fb::Ref<Firebird::IBlob> blob(c.attachment->openBlob(&st, c.ensureTransaction(st), &id, 0, nullptr));
        QByteArray bytes;
        char buffer[16384];
        for (;;) {
            unsigned got = 0;
            const int result = blob->getSegment(&st, sizeof buffer, buffer, &got);
            if (result == IStatus::RESULT_NO_DATA)
                break;
            // A segment larger than the buffer arrives in pieces: 40000 bytes come as 16384, 16384
            // and 7232. Decoding waits until the end because a UTF-8 character may be split
            // between two pieces.
            bytes.append(buffer, static_cast<qsizetype>(got));
        }
        fb::CloseAndForget(blob, st);
        return QString::fromUtf8(bytes);
    } catch (const FbException& failure) {
        throw c.failed(failure);
    }
}

Query::Query(Connection& connection) : d_(std::make_unique<Impl>(connection)) {}

Query::~Query()
{
    close();
}

void Query::setSql(const QString& sql)
{
    close();
    d_->sql = sql;
    d_->parsed = d_->connection.impl().parse(sql);
    // Every parameter starts as null again; values set for the previous text are gone.
    d_->params.assign(static_cast<size_t>(d_->parsed->names.size()), Impl::Param{});
}

namespace {

// The position in names is also the index in params, which setSql keeps the same size. Before any
// setSql each name is reported as not found.
Query::Impl::Param& findParam(Query::Impl& d, const QString& name)
{
    if (d.parsed) {
        const QStringList& names = d.parsed->names;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return d.params[static_cast<size_t>(i)];
        }
    }
    throw Error(QStringLiteral("Parametre bulunamadı: %1").arg(name));
}

} // namespace

void Query::setParamText(const QString& name, const QString& value)
{
    Impl::Param& param = findParam(*d_, name);
    param.kind = Impl::Param::Text;
    // An empty value is sent as empty text, not as null.
    param.text = value.toUtf8();
}

void Query::setParamInt(const QString& name, qint64 value)
{
    Impl::Param& param = findParam(*d_, name);
    param.kind = Impl::Param::Int;
    param.number = value;
    param.text.clear();
}

void Query::open()
{
    close();
    if (!d_->parsed || d_->sql.isEmpty())
        throw Error(QStringLiteral("Sorgunun SQL metni boş"));
    Connection::Impl& c = d_->connection.impl();
    // Must be read before c.open() below, which would hide whether the link existed beforehand.
    const bool wasOpen = static_cast<bool>(c.attachment);
    if (!wasOpen && !c.openOnQuery)
        throw Error(QStringLiteral("Veritabanı bağlantısı açık değil."), kNotConnected);
    // Two rounds at most: a lost link on attempt 0 goes round again, while any failure on attempt
    // 1 is thrown.
    for (int attempt = 0;; ++attempt) {
        c.open();
        ThrowStatusWrapper st(c.status());
        try {
            d_->run(st);
            return;
        } catch (const FbException& failure) {
            d_->cursor.reset();
            d_->releaseStatement();
            d_->hasRow = false;
            bool lost = false;
            Error error = c.failed(failure, &lost);
            // A server restarted since the last query: reconnect once. Nothing was read yet and the
            // statement only reads, so running it again is safe.
            if (lost && wasOpen && attempt == 0 && c.openOnQuery)
                continue;
            throw error;
        } catch (...) {
            // Errors other than Firebird's get the same cleanup but no second attempt.
            d_->cursor.reset();
            d_->releaseStatement();
            d_->hasRow = false;
            throw;
        }
    }
}

void Query::close() noexcept
{
    // Parameter values and the layout are kept, so open() can run the query again with the current
    // values.
    d_->closeCursor(true);
    d_->hasRow = false;
    d_->atEnd = false;
    d_->lostCursor = false;
    d_->fetched = 0;
}

bool Query::active() const noexcept
{
    // Stays true after the last row, since reaching the end only sets atEnd and leaves the cursor
    // open.
    return static_cast<bool>(d_->cursor);
}

int Query::recordCount() const noexcept
{
    return d_->fetched;
}

bool Query::next()
{
    // Checked first, because a dropped cursor is null and would otherwise pass for the end of the
    // rows.
    if (d_->lostCursor)
        throw Error(QStringLiteral("Veritabanı bağlantısı koptu; sorgunun kalan satırları okunamadı"));
    if (!d_->cursor || d_->atEnd) {
        d_->hasRow = false;
        return false;
    }
    Connection::Impl& c = d_->connection.impl();
    ThrowStatusWrapper st(c.status());
    try {
        const Connection::Impl::Watched watched(c);
        d_->hasRow = d_->cursor->fetchNext(&st, d_->row.data()) == IStatus::RESULT_OK;
    } catch (const FbException& failure) {
        d_->hasRow = false;
        // Set before closeCursor so that this failure, reported right here, is not also recorded
        // as a lost cursor; later calls return false.
        d_->atEnd = true;
        d_->closeCursor(false);
        d_->lostCursor = false;
        throw c.failed(failure);
    }
    if (!d_->hasRow) {
        d_->atEnd = true;
        return false;
    }
    ++d_->fetched;
    return true;
}

std::optional<QString> Query::optionalText(const QString& name) const
{
    const Slot& slot = d_->column(name);
    const unsigned char* p = d_->value(slot);
    if (!p)
        return std::nullopt;
    if (slot.type == SQL_BLOB)
        return d_->blobText(slot, name);
    return TextOf(slot, p, name);
}

std::optional<qint64> Query::optionalInt(const QString& name) const
{
    const Slot& slot = d_->column(name);
    const unsigned char* p = d_->value(slot);
    if (!p)
        return std::nullopt;
    // The dereference is sound because p was not null, so optionalText returns a value or throws.
    if (ReadsAsText(slot.type))
        return IntegerFromText(*optionalText(name), name);
    return IntegerOf(slot, p, name);
}

std::optional<double> Query::optionalDouble(const QString& name) const
{
    const Slot& slot = d_->column(name);
    const unsigned char* p = d_->value(slot);
    if (!p)
        return std::nullopt;
    if (ReadsAsText(slot.type))
        return NumberFromText(*optionalText(name), name);
    return NumberOf(slot, p, name);
}

QString Query::fieldText(const QString& name) const
{
    return optionalText(name).value_or(QString());
}

qint64 Query::fieldInt(const QString& name) const
{
    return optionalInt(name).value_or(0);
}

double Query::fieldDouble(const QString& name) const
{
    return optionalDouble(name).value_or(0.0);
}

QStringList Query::fieldNames() const
{
    return d_->layout ? d_->layout->names : QStringList();
}

} // namespace sorvelin::db
