// SPDX-License-Identifier: MIT
#include "FloorLookup.h"

#include <firebird/Interface.h>

#include <cstring>
#include <stdexcept>

namespace bench {

using namespace Firebird;

namespace {

// Runs a barcode lookup straight through Firebird's object interface, either as one joined
// statement or as two statements in a row, and fills a FloorRow from the raw message bytes. The
// constructor attaches, starts one read transaction, prepares the three statements and resolves
// the column offsets, so a lookup just writes a parameter, opens a cursor, fetches one row and
// decodes it. Those calls share the object's status, transaction and message buffers, so an object
// serves one call at a time, and a row's bytes last until its statement runs again. Handles are
// freed by hand: statements first, then the transaction, then the attachment. Firebird's
// exceptions are turned into std::runtime_error with the server's text before they leave the
// public calls.
IMaster* master()
{
    static IMaster* const instance = fb_get_master_interface();
    return instance;
}

// The server's own text for a failed call.
std::runtime_error failure(const FbException& e)
{
    // A longer message is cut to fit this buffer; runtime_error then takes its own copy, so the
    // local array may go.
    char text[1024];
    master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    return std::runtime_error(text);
}

// Owns one status vector for the ThrowStatusWrapper objects built on it, and must outlive them. A
// copy would dispose of the same status twice.
struct StatusOwner {
    IStatus* status = master()->getStatus();
    ~StatusOwner() { status->dispose(); }
};

// Read committed with record versions lets one long-lived transaction serve all lookups: each
// statement sees what is committed by then, and an uncommitted change by another writer neither
// blocks it nor fails it.
constexpr unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_nowait};

// Returns an attachment the caller must detach or release. The parameter block and the provider
// are temporary and are given back on both the normal and the throwing path.
IAttachment* attach(const FbTarget& target, ThrowStatusWrapper& st)
{
    IProvider* provider = master()->getDispatcher();
    IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    IAttachment* attachment = nullptr;
    try {
        dpb->insertString(&st, isc_dpb_user_name, target.user.c_str());
        dpb->insertString(&st, isc_dpb_password, target.password.c_str());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(&st, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        const std::string name = target.host + "/" + std::to_string(target.port) + ":" + target.path;
        attachment =
            provider->attachDatabase(&st, name.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    } catch (...) {
        dpb->dispose();
        provider->release();
        throw;
    }
    dpb->dispose();
    provider->release();
    return attachment;
}

// Where a column's value and null flag live in a message.
struct Field {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The low bit of a Firebird type code only says that the column is nullable. Clearing it lets the
// readers compare with the plain constants: 497, a nullable SQL_LONG, becomes 496.
Field field(IMessageMetadata* meta, ThrowStatusWrapper& st, unsigned i)
{
    return {meta->getType(&st, i) & ~1u, meta->getScale(&st, i), meta->getLength(&st, i),
            meta->getOffset(&st, i), meta->getNullOffset(&st, i)};
}

// Matches the alias, not the position, so SELECT * may return its columns in any order. A missing
// column throws while the object is being built, not during a timed lookup.
Field named(IMessageMetadata* meta, ThrowStatusWrapper& st, const char* name)
{
    const unsigned count = meta->getCount(&st);
    for (unsigned i = 0; i < count; ++i) {
        if (std::strcmp(meta->getAlias(&st, i), name) == 0)
            return field(meta, st, i);
    }
    throw std::runtime_error(std::string("column missing: ") + name);
}

bool isNull(const unsigned char* row, const Field& f)
{
    std::int16_t flag;
    // Values are copied out with memcpy because the message is a plain byte buffer, which must not
    // be read through a pointer of another type.
    std::memcpy(&flag, row + f.nullOffset, sizeof flag);
    return flag != 0;
}

// Null reads as 0, so a caller that must tell the two apart asks isNull first. The scale is not
// applied: a NUMERIC with scale -2 holding 12.34 comes back as 1234.
std::int64_t readInt(const unsigned char* row, const Field& f)
{
    if (isNull(row, f))
        return 0;
    const unsigned char* p = row + f.offset;
    switch (f.type) {
    case SQL_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_LONG: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_INT64: {
        std::int64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        throw std::runtime_error("not an integer column");
    }
}

// Accepts double precision columns alone; a price column of another type throws as soon as a value
// that is not null is read.
double readDouble(const unsigned char* row, const Field& f)
{
    if (isNull(row, f))
        return 0;
    if (f.type == SQL_DOUBLE) {
        double v;
        std::memcpy(&v, row + f.offset, sizeof v);
        return v;
    }
    throw std::runtime_error("not a double column");
}

void readText(const unsigned char* row, const Field& f, std::string& out)
{
    out.clear();
    if (isNull(row, f))
        return;
    const char* p = reinterpret_cast<const char*>(row + f.offset);
    // A VARCHAR starts with a 16-bit byte count followed by the text, while a CHAR fills its whole
    // length with blanks, which are trimmed below.
    if (f.type == SQL_VARYING) {
        std::uint16_t size;
        std::memcpy(&size, p, sizeof size);
        out.assign(p + sizeof size, size);
    } else {
        std::size_t size = f.length;
        while (size > 0 && p[size - 1] == ' ')
            --size;
        out.assign(p, size);
    }
}

// One statement prepared once, with its messages.
struct Prepared {
    IStatement* statement = nullptr;
    IMessageMetadata* in = nullptr;
    IMessageMetadata* out = nullptr;
    std::vector<unsigned char> input;
    std::vector<unsigned char> row;

    // The handles are stored one by one as they are obtained, so after a throw halfway release()
    // frees just those that exist.
    void prepare(IAttachment* attachment, ITransaction* transaction, const char* sql, ThrowStatusWrapper& st)
    {
        statement = attachment->prepare(&st, transaction, 0, sql, SQL_DIALECT_V6,
                                        IStatement::PREPARE_PREFETCH_METADATA);
        in = statement->getInputMetadata(&st);
        out = statement->getOutputMetadata(&st);
        // The zero fill also clears the parameters' null flags, so whoever binds a value writes
        // its bytes and need not touch the flag.
        input.assign(in->getMessageLength(&st), 0);
        row.assign(out->getMessageLength(&st), 0);
    }
    // May be called on a statement never prepared or already released, since the pointers are
    // tested and then cleared.
    void release(ThrowStatusWrapper& st) noexcept
    {
        if (in)
            in->release();
        if (out)
            out->release();
        if (statement) {
            try {
                // A successful free also gives up the interface, so release() is left for the
                // failed case; calling both would release it twice.
                statement->free(&st);
            } catch (const FbException&) {
                statement->release();
            }
        }
        in = out = nullptr;
        statement = nullptr;
    }
    // Opens, fetches the first row, closes: true when a row came.
    bool run(ITransaction* transaction, ThrowStatusWrapper& st)
    {
        // The input buffer must be filled before this. The fetched row stays in the row buffer
        // after the cursor closes, which is what callers decode.
        IResultSet* cursor = statement->openCursor(&st, transaction, in, input.data(), out, 0);
        bool found = false;
        try {
            found = cursor->fetchNext(&st, row.data()) == IStatus::RESULT_OK;
            // A successful close releases the cursor too. Only when the fetch or the close throws
            // does the handler below have to release it.
            cursor->close(&st);
        } catch (...) {
            cursor->release();
            throw;
        }
        return found;
    }
};

} // namespace

// Prepared frees nothing by itself, so close() must run before an Impl is destroyed. The status
// comes first because every call here reports through it.
struct FloorLookup::Impl {
    StatusOwner status;
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
    Prepared joined;
    Prepared barcode;
    Prepared product;
    Field joinedParam, barcodeParam, idParam;
    // Where each value sits in the joined row and in the two separate rows.
    struct Columns {
        Field stokId, barcodeType, barcodeUnit, priceChoice, ownPrice;
        Field cardId, name, unit, currency, prices[6];
    } j, two;

    // Reads a row into out; barcode and card may be the same message.
    static void read(const Columns& c, const unsigned char* barcodeRow, const unsigned char* cardRow,
                     FloorRow& out)
    {
        out.stokId = static_cast<std::int32_t>(readInt(barcodeRow, c.stokId));
        readText(barcodeRow, c.barcodeType, out.barcodeType);
        // The barcode's own unit is stored first and survives only for type "Y"; for other types
        // the card's unit overwrites it. With barcode unit A and card unit B, type "Y" gives A and
        // any other type gives B.
        readText(barcodeRow, c.barcodeUnit, out.unit);
        out.priceChoice = static_cast<std::int32_t>(readInt(barcodeRow, c.priceChoice));
        out.ownPrice = readDouble(barcodeRow, c.ownPrice);
        readText(cardRow, c.name, out.name);
        if (out.barcodeType != "Y")
            readText(cardRow, c.unit, out.unit);
        out.currency = static_cast<std::int32_t>(readInt(cardRow, c.currency));
        for (int i = 0; i < 6; ++i)
            out.prices[i] = readDouble(cardRow, c.prices[i]);
    }

    // Also cleans up after a constructor that failed halfway, hence the tests for null.
    void close() noexcept
    {
        ThrowStatusWrapper st(status.status);
        joined.release(st);
        barcode.release(st);
        product.release(st);
        try {
            if (transaction)
                transaction->commit(&st);
            // A successful commit or detach releases its interface, so the pointer is cleared at
            // once. If either throws, the pointers still set are released below, and a failed
            // commit skips the detach.
            transaction = nullptr;
            if (attachment)
                attachment->detach(&st);
            attachment = nullptr;
        } catch (const FbException&) {
        }
        if (transaction)
            transaction->release();
        if (attachment)
            attachment->release();
        transaction = nullptr;
        attachment = nullptr;
    }
};

FloorLookup::FloorLookup(const FbTarget& target) : d_(std::make_unique<Impl>())
{
    ThrowStatusWrapper st(d_->status.status);
    try {
        d_->attachment = attach(target, st);
        d_->transaction = d_->attachment->startTransaction(&st, sizeof kTpb, kTpb);
        // The station's own statement, with a positional marker.
        d_->joined.prepare(
            d_->attachment, d_->transaction,
            "SELECT B.STOKID, B.BARKODTIPI, B.BIRIM, B.LISFIYSEC, B.FIYATI, S.ID AS KART_ID, S.URUNADI, "
            "S.BIRIM AS KART_BIRIM, S.DOVIZ, S.SATISFIYATI, S.FIYATI1, S.FIYATI2, S.FIYATI3, S.FIYATI4, "
            "S.FIYATI5 FROM W_BARKOD B LEFT JOIN STOKKART S ON S.ID = COALESCE(B.STOKID, 0) WHERE B.BARKOD = ?",
            st);
        d_->barcode.prepare(d_->attachment, d_->transaction, "SELECT * FROM W_BARKOD WHERE BARKOD=?", st);
        d_->product.prepare(
            d_->attachment, d_->transaction,
            "SELECT ID,URUNADI,BIRIM,DOVIZ,SATISFIYATI,FIYATI1,FIYATI2,FIYATI3,FIYATI4,FIYATI5 "
            "FROM STOKKART WHERE ID=?",
            st);
        // Offsets are resolved once here, so lookups do no name searches.
        d_->joinedParam = field(d_->joined.in, st, 0);
        d_->barcodeParam = field(d_->barcode.in, st, 0);
        d_->idParam = field(d_->product.in, st, 0);
        // Binding writes a 16-bit length plus bytes for a barcode and four raw bytes for the id,
        // so other parameter types would make those copies corrupt the message.
        if (d_->joinedParam.type != SQL_VARYING || d_->barcodeParam.type != SQL_VARYING ||
            d_->idParam.type != SQL_LONG)
            throw std::runtime_error("unexpected parameter types of the lookup queries");
        const char* priceNames[6] = {"SATISFIYATI", "FIYATI1", "FIYATI2", "FIYATI3", "FIYATI4", "FIYATI5"};
        const auto columns = [&](IMessageMetadata* b, IMessageMetadata* p, const char* cardId,
                                 const char* cardUnit) {
            Impl::Columns c;
            c.stokId = named(b, st, "STOKID");
            c.barcodeType = named(b, st, "BARKODTIPI");
            c.barcodeUnit = named(b, st, "BIRIM");
            c.priceChoice = named(b, st, "LISFIYSEC");
            c.ownPrice = named(b, st, "FIYATI");
            c.cardId = named(p, st, cardId);
            c.name = named(p, st, "URUNADI");
            c.unit = named(p, st, cardUnit);
            c.currency = named(p, st, "DOVIZ");
            for (int i = 0; i < 6; ++i)
                c.prices[i] = named(p, st, priceNames[i]);
            return c;
        };
        // The joined row holds two ID-like and two BIRIM columns, so the card's carry aliases;
        // both groups are found in the same message. The separate statements use the plain names
        // in two messages.
        d_->j = columns(d_->joined.out, d_->joined.out, "KART_ID", "KART_BIRIM");
        d_->two = columns(d_->barcode.out, d_->product.out, "ID", "BIRIM");
    } catch (const FbException& e) {
        // The destructor does not run when a constructor throws, so the handles must be closed
        // here.
        d_->close();
        throw failure(e);
    } catch (...) {
        d_->close();
        throw;
    }
}

FloorLookup::~FloorLookup()
{
    d_->close();
}

namespace {

// The limit is in bytes, not characters. Leftovers of a longer previous barcode may stay in the
// buffer, as the length prefix ends the value: after "12345", binding "99" writes length 2 and the
// old "345" is ignored.
void setBarcode(Prepared& statement, const Field& param, const std::string& barcode)
{
    if (barcode.size() > param.length)
        throw std::runtime_error("barcode longer than the column");
    const auto size = static_cast<std::uint16_t>(barcode.size());
    std::memcpy(statement.input.data() + param.offset, &size, sizeof size);
    std::memcpy(statement.input.data() + param.offset + sizeof size, barcode.data(), size);
}

} // namespace

// When nothing is found only the found flag changes; the other fields of out keep the values of an
// earlier call, so callers must test found first.
void FloorLookup::lookup(const std::string& barcode, FloorRow& out)
{
    ThrowStatusWrapper st(d_->status.status);
    try {
        Impl& d = *d_;
        out.found = false;
        setBarcode(d.joined, d.joinedParam, barcode);
        if (!d.joined.run(d.transaction, st))
            return;
        const unsigned char* row = d.joined.row.data();
        // The LEFT JOIN returns a row even when the barcode points to no product. A null card id
        // marks that case, which counts as not found, as in the two-query form.
        if (isNull(row, d.j.cardId))
            return;
        Impl::read(d.j, row, row, out);
        out.found = true;
    } catch (const FbException& e) {
        throw failure(e);
    }
}

void FloorLookup::lookupTwoQueries(const std::string& barcode, FloorRow& out)
{
    ThrowStatusWrapper st(d_->status.status);
    try {
        Impl& d = *d_;
        out.found = false;
        setBarcode(d.barcode, d.barcodeParam, barcode);
        if (!d.barcode.run(d.transaction, st))
            return;
        // A null STOKID reads as 0 and is looked up as id 0, matching the COALESCE in the joined
        // statement.
        const std::int32_t stokId = static_cast<std::int32_t>(readInt(d.barcode.row.data(), d.two.stokId));
        std::memcpy(d.product.input.data() + d.idParam.offset, &stokId, sizeof stokId);
        if (!d.product.run(d.transaction, st))
            return;
        Impl::read(d.two, d.barcode.row.data(), d.product.row.data(), out);
        out.found = true;
    } catch (const FbException& e) {
        throw failure(e);
    }
}

// Reservoir sampling: one pass over the table holds at most count texts in memory, and the same
// generator state and row order give the same picks. Fewer come back when the table has fewer
// barcodes that are not empty.
std::vector<std::string> FloorLookup::sampleBarcodes(std::size_t count, std::mt19937_64& random,
                                                     std::uint64_t* rowsSeen)
{
    ThrowStatusWrapper st(d_->status.status);
    std::vector<std::string> picked;
    picked.reserve(count);
    Prepared all;
    try {
        all.prepare(d_->attachment, d_->transaction, "SELECT BARKOD FROM W_BARKOD", st);
        const Field barcode = field(all.out, st, 0);
        IResultSet* cursor = all.statement->openCursor(&st, d_->transaction, nullptr, nullptr, all.out, 0);
        std::uint64_t seen = 0;
        std::string text;
        try {
            while (cursor->fetchNext(&st, all.row.data()) == IStatus::RESULT_OK) {
                readText(all.row.data(), barcode, text);
                // Counted before the empty test, so rowsSeen includes rows whose barcode is null
                // or empty.
                ++seen;
                if (text.empty())
                    continue;
                if (picked.size() < count) {
                    picked.push_back(text);
                } else {
                    // With count 3 and the tenth row, j is drawn from 0 to 9; 0, 1 or 2 replaces
                    // that pick and the rest leave the sample as it is.
                    const std::uint64_t j = std::uniform_int_distribution<std::uint64_t>(0, seen - 1)(random);
                    if (j < count)
                        picked[j] = text;
                }
            }
            cursor->close(&st);
        } catch (...) {
            cursor->release();
            throw;
        }
        if (rowsSeen)
            *rowsSeen = seen;
        all.release(st);
    } catch (const FbException& e) {
        all.release(st);
        throw failure(e);
    } catch (...) {
        all.release(st);
        throw;
    }
    return picked;
}

// Takes SQL without parameters whose first column is an integer. No row and a null both give 0.
std::int64_t FloorLookup::scalar(const std::string& sql)
{
    ThrowStatusWrapper st(d_->status.status);
    Prepared one;
    try {
        one.prepare(d_->attachment, d_->transaction, sql.c_str(), st);
        const bool found = one.run(d_->transaction, st);
        // Read before the release, which drops the metadata that field() needs.
        const std::int64_t value = found ? readInt(one.row.data(), field(one.out, st, 0)) : 0;
        one.release(st);
        return value;
    } catch (const FbException& e) {
        one.release(st);
        throw failure(e);
    } catch (...) {
        one.release(st);
        throw;
    }
}

// Holds an open attachment for the object's lifetime, with no transaction or statement on it.
HeldAttachment::HeldAttachment(const FbTarget& target)
{
    StatusOwner status;
    ThrowStatusWrapper st(status.status);
    try {
        attachment_ = attach(target, st);
    } catch (const FbException& e) {
        throw failure(e);
    }
}

HeldAttachment::~HeldAttachment()
{
    auto* attachment = static_cast<IAttachment*>(attachment_);
    StatusOwner status;
    ThrowStatusWrapper st(status.status);
    try {
        attachment->detach(&st);
    } catch (const FbException&) {
        // A failed detach leaves the interface held, so it is released here; the error is dropped
        // because a destructor must not throw.
        attachment->release();
    }
}

} // namespace bench
