// SPDX-License-Identifier: MIT
#include "platform/Database.h"

#include "platform/FbHandles.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace sorvelin::db {

using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

namespace {

// Runs parameterised, read-only SQL against Firebird and turns the fetched message bytes into Qt
// values. A query's text is parsed into positional form and given a statement from its
// connection's cache; its parameters are packed into an input message, and opening the cursor
// fetches the first row at once. Field reads then decode that row buffer through the shared
// layout. Queries on one connection share its attachment, transaction, status object and
// statements, so a failure that loses the link drops all of these and takes the cursors from the
// other queries too.
constexpr unsigned kCharsetUtf8 = 4;
// Only the starting value of connectTimeout; each attach passes the current one to fbclient in its
// parameter block.
constexpr unsigned kConnectTimeoutSeconds = 10;

// The station only reads. A read-only read-committed transaction is pre-committed in Firebird 3, so
// keeping it open for the life of the connection pins no transaction counter on the shop database.
constexpr unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_nowait};

// The SQL with its :NAME parameters turned into positional markers.
struct ParsedSql {
    // Its byte count, not the character count of the SQL, is the length handed to prepare().
    QByteArray positional;         // UTF-8, as prepared
    QStringList names;             // distinct names, upper-case, in order of first use
    // One entry per '?' even when a name repeats, so "A = :x AND B = :Y AND C = :X" gives names X,
    // Y and marker 0, 1, 0. The values are kept per name, and buildInput() copies each one to all
    // of its markers.
    std::vector<qsizetype> marker; // for each '?', its index in names
};

// Decides where a :NAME ends, and whether a q before a quote is the tail of a longer word rather
// than the start of a q'...' literal.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Index just past the literal or quoted identifier that starts at i (quote doubled inside).
qsizetype skipQuoted(const QString& sql, qsizetype i)
{
    const QChar quote = sql[i];
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql[j] != quote)
            continue;
        // A doubled quote is a quote character inside the text, so both are stepped over. In
        // 'it''s' the pair at 3 and 4 is skipped and the quote at 6 ends it, giving 7.
        if (j + 1 < n && sql[j + 1] == quote) {
            ++j;
            continue;
        }
        return j + 1;
    }
    // Unterminated text runs to the end of the SQL; the server is left to report it.
    return n;
}

// Index just past Firebird's q'<delim>...<delim>' literal starting at i.
qsizetype skipQString(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i + 2 >= n)
        return n;
    // An opening bracket is closed by its counterpart, any other delimiter by itself. In q'{it's}'
    // the inner quote does not end the literal, because only } followed by a quote does.
    QChar close = sql[i + 2];
    if (close == u'(')
        close = u')';
    else if (close == u'[')
        close = u']';
    else if (close == u'{')
        close = u'}';
    else if (close == u'<')
        close = u'>';
    for (qsizetype j = i + 3; j + 1 < n; ++j) {
        if (sql[j] == close && sql[j + 1] == u'\'')
            return j + 2;
    }
    return n;
}

// Walks the SQL once, copying literals, quoted identifiers and comments through untouched so that
// a colon inside them is not taken for a parameter. Each :NAME outside them becomes one '?', with
// its name recorded in upper case, which makes :x and :X the same parameter.
std::shared_ptr<const ParsedSql> parseSql(const QString& sql)
{
    auto parsed = std::make_shared<ParsedSql>();
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // A null character at the end of the text, so the two-character openings below cannot
        // match on the last character.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        qsizetype end = i + 1;
        if (c == u'\'' || c == u'"') {
            end = skipQuoted(sql, i);
        } else if ((c == u'q' || c == u'Q') && next == u'\'' && (i == 0 || !isNameChar(sql[i - 1]))) {
            end = skipQString(sql, i);
        } else if (c == u'-' && next == u'-') {
            // Stops before the newline, which the next pass copies as an ordinary character; the
            // line comment therefore still ends in the SQL sent to the server.
            end = sql.indexOf(u'\n', i);
            end = end < 0 ? n : end;
        } else if (c == u'/' && next == u'*') {
            end = sql.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        } else if (c == u':' && (next.isLetter() || next == u'_')) {
            end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1).toUpper();
            qsizetype index = parsed->names.indexOf(name);
            if (index < 0) {
                index = parsed->names.size();
                parsed->names.append(name);
            }
            parsed->marker.push_back(index);
            out += u'?';
            // Skips the copy at the foot of the loop, since the '?' has already taken the place of
            // the name.
            i = end;
            continue;
        }
        out += QStringView(sql).mid(i, end - i);
        i = end;
    }
    parsed->positional = out.toUtf8();
    return parsed;
}

// Where one value of a message lives, and its type as described there.
struct Slot {
    // Compared directly with the SQL_* constants throughout, which works only because describe()
    // has cleared the lowest bit.
    unsigned type = 0; // SQL_* without the nullable bit
    int subType = 0;
    int scale = 0;
    // In bytes, not characters; for SQL_VARYING it leaves out the two-byte length that precedes
    // the text.
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    // Position of a 16-bit indicator in the same message: 0 for a value, -1 for null.
    unsigned nullOffset = 0;
};

// Copies the metadata into plain slots once, so that reading a field later needs no further call
// into fbclient. Null metadata gives an empty vector.
std::vector<Slot> describe(IMessageMetadata* meta, ThrowStatusWrapper& status)
{
    std::vector<Slot> slots(meta ? meta->getCount(&status) : 0u);
    for (unsigned i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        // Clears the nullable flag: 449 becomes 448, SQL_VARYING. Whether a value is null is read
        // from its indicator, not from its type.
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

// The row layout of a prepared statement, shared with every query that read a row through it, so a
// fetched row stays readable after the statement is gone.
struct Layout {
    // Runs in step with names: the same index means the same column in both, and byName gives that
    // index.
    std::vector<Slot> columns;
    QStringList names;          // aliases as the server gives them
    QHash<QString, int> byName; // upper-case alias -> column; the first of equal names wins
    // Size of the buffer one fetched row needs; run() sizes the row by it before fetching.
    unsigned messageLength = 0;
};

} // namespace

// One prepared statement of the cache, with what every open of it needs.
struct CachedStatement {
    std::shared_ptr<const ParsedSql> sql;
    fb::Ref<IStatement> statement;
    fb::Ref<IMessageMetadata> inMeta;
    fb::Ref<IMessageMetadata> outMeta;
    std::vector<Slot> inputs;
    unsigned inputLength = 0;
    std::shared_ptr<const Layout> layout;
    // Null means idle, and acquire() hands out only idle entries. Whoever sets it must see it
    // cleared through releaseStatement(), or the statement stays taken for as long as the cache
    // holds it.
    Query::Impl* user = nullptr; // the query whose cursor is open on it; a statement holds one cursor
};

namespace {

// Bounds every call to the server once attached. The caller arms it before a call and disarms it after;
// a call still running at its deadline gets its attachment aborted from this watchdog's thread
// (fb_cancel_abort closes the socket), which makes the blocked call return at once with a lost link.
// Without this, a network that silently drops packets holds the caller, the window's thread, for as long
// as the kernel keeps the TCP connection: minutes.
class CallWatchdog {
public:
    ~CallWatchdog()
    {
        {
            // The flag is set under the lock so that the thread cannot test it, miss the
            // notification and then sleep for good, which would leave the join below waiting.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void arm(IAttachment* attachment, std::chrono::milliseconds limit)
    {
        std::lock_guard lock(mutex_);
        // The thread starts with the first watched call. The lock is held here, so run() cannot
        // look at the fields until this arm is complete.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        attachment_ = attachment;
        deadline_ = std::chrono::steady_clock::now() + limit;
        armed_ = true;
        aborted_ = false;
        // Wakes the thread from an idle wait, or from waiting for an earlier call's deadline, so
        // that it takes up the new one.
        wake_.notify_all();
    }

    // True when the watched call was cut off.
    bool disarm() noexcept
    {
        // Waits while an abort is in progress; once this returns, the thread no longer uses the
        // attachment, and the caller may release it. The thread is not woken: at the old deadline
        // it finds nothing armed and goes back to sleep.
        std::lock_guard lock(mutex_);
        armed_ = false;
        attachment_ = nullptr;
        return std::exchange(aborted_, false);
    }

private:
    // Each wake-up, spurious or not, leads back to the top, where stop, armed and deadline are
    // read afresh. Nothing is therefore concluded from the wake-up itself, only from the fields
    // under the lock.
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() < deadline_) {
                wake_.wait_until(lock, deadline_);
                continue;
            }
            // Still under the lock: the caller cannot disarm and drop the attachment meanwhile.
            fb::Status status = fb::NewStatus();
            // The blocked caller is still using the connection's own status object, so this thread
            // makes its own. The check wrapper records a failure instead of throwing, and an
            // exception leaving this thread would end the process.
            Firebird::CheckStatusWrapper st(status.get());
            attachment_->cancelOperation(&st, fb_cancel_abort);
            // Disarmed at once so that the loop sleeps instead of aborting the same call again;
            // aborted_ keeps the outcome until disarm() collects it.
            armed_ = false;
            aborted_ = true;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    IAttachment* attachment_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool aborted_ = false;
    bool stop_ = false;
};

} // namespace

struct Connection::Impl {
    QString server;
    QString database;
    QString username;
    QString password;
    int port = 0;
    bool requireEncryption = false;

    // One status object serves the calls made on this connection, and each ThrowStatusWrapper
    // writes into it, so two threads must not make calls on the same connection at once.
    fb::Status statusObject = fb::NewStatus();
    // Declared before the transaction and the cache, and so destroyed after them: members go in
    // reverse order, and both belong to this attachment.
    fb::Ref<IAttachment> attachment;
    fb::Ref<ITransaction> transaction;
    // Prepared statements of this attachment by SQL text; more than one only when queries with the
    // same text had cursors open at once.
    std::unordered_map<QString, std::vector<std::unique_ptr<CachedStatement>>> cache;
    // Depends on the text alone, so unlike the statement cache it outlives a lost link and serves
    // the next attachment as well.
    QHash<QString, std::shared_ptr<const ParsedSql>> parsed;
    QStringList preparedOnOpen;
    quint64 prepares = 0;
    std::chrono::milliseconds callTimeout{0};
    int connectTimeout = kConnectTimeoutSeconds;
    bool openOnQuery = true;
    bool cutOff = false; // the last watched call was aborted by the watchdog
    // Holds for one successful attach: open() clears it when it gets past attachDatabase(), so a
    // failed attach leaves it set for the next try.
    bool skipPrepare = false;
    // Created by the first watched call, so a connection without a call timeout has no extra
    // thread. Declared last, it is destroyed first, and its thread is joined while the attachment
    // member still exists.
    std::unique_ptr<CallWatchdog> watchdog;

    // Watches the calls to the server made while it lives; set up after attaching, gone before any
    // error handling drops the attachment.
    class Watched {
    public:
        explicit Watched(Impl& c) : c_(c)
        {
            // A call may finish by itself just as its deadline passes, leaving the flag set with
            // no exception to consume it. Clearing it here keeps that old cut from being blamed
            // for a later, unrelated failure.
            c_.cutOff = false;
            // A timeout of 0 means unwatched, and there is nothing to abort without an attachment.
            if (c_.callTimeout.count() > 0 && c_.attachment) {
                if (!c_.watchdog)
                    c_.watchdog = std::make_unique<CallWatchdog>();
                c_.watchdog->arm(c_.attachment.get(), c_.callTimeout);
            }
        }
        ~Watched()
        {
            // When an exception leaves a try block that holds a Watched, this runs before the
            // handler does. That is why failed(), called from the handler, already finds cutOff
            // set; a Watched declared outside the try would report too late.
            if (c_.watchdog && c_.watchdog->disarm())
                c_.cutOff = true;
        }
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;

    private:
        Impl& c_;
    };

    IStatus* status() const { return statusObject.get(); }
    std::shared_ptr<const ParsedSql> parse(const QString& sql);
    void open();
    void prepareAhead();
    ITransaction* ensureTransaction(ThrowStatusWrapper& st);
    void close() noexcept;
    void dropLink() noexcept;
    void dropQueries(bool closeCursors) noexcept;
    CachedStatement* acquire(const QString& sql, const std::shared_ptr<const ParsedSql>& parsedSql,
                             Query::Impl* user, ThrowStatusWrapper& st);
    // After a failed call: drops the connection when the link is gone. Returns the error to throw.
    Error failed(const FbException& failure, bool* lost = nullptr);
};

struct Query::Impl {
    // Used to open, to read blobs and to close a live cursor. Connection::close() takes the
    // cursors of its queries away, so a query closed after that does not reach for it.
    Connection& connection;
    QString sql;
    std::shared_ptr<const ParsedSql> parsed;

    struct Param {
        // Null is the starting kind, so a parameter never set since setSql() is sent as NULL.
        enum Kind { Null, Text, Int } kind = Null;
        QByteArray text;
        qint64 number = 0;
    };
    // One per distinct name, in the order of parsed->names; marker holds the indexes into it.
    std::vector<Param> params;

    // Borrowed from the connection's cache, which owns it. It stays set only while this query is
    // its user, and dropQueries() clears it before the cache is emptied.
    CachedStatement* statement = nullptr;
    fb::Ref<IResultSet> cursor;
    fb::Ref<IMessageMetadata> customInput; // only when a value needs a type other than the described one
    std::vector<unsigned char> input;
    // Replaced at each open and kept after close, so field names stay available once the statement
    // has been given back.
    std::shared_ptr<const Layout> layout;
    // Holds one row at a time: each fetch overwrites it, so a pointer returned by value() is good
    // only until the next fetch.
    std::vector<unsigned char> row;
    bool hasRow = false;
    bool atEnd = false;
    // Set when the link went away with rows still unread. It lets next() throw, where a plain
    // false would pass a cut-off result for a complete one.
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

// The two refusals a station with sifreleme=E meets, in words that name the setting.
Error encryptionRefusal(const Error& error)
{
    // The codes of the original error go into the new one, so that ProblemText() and the other
    // tests on codes judge the reworded error as they would the first.
    if (IsEncryptionRefused(error))
        return Error(QStringLiteral("Sunucu şifreli bağlantı sunmuyor; sifreleme=E ayarı şifresiz bağlantıya "
                                    "izin vermez."),
                     error.code(), error.codes());
    if (error.hasCode(isc_login))
        return Error(QStringLiteral("Kullanıcı adı veya şifre kabul edilmedi; sifreleme=E ayarıyla yalnızca "
                                    "Srp ile tanımlı kullanıcılar bağlanabilir."),
                     error.code(), error.codes());
    return error;
}

} // namespace

// ---- Connection ----------------------------------------------------------------------------------

std::shared_ptr<const ParsedSql> Connection::Impl::parse(const QString& sql)
{
    auto it = parsed.constFind(sql);
    if (it != parsed.constEnd())
        return *it;
    auto result = parseSql(sql);
    parsed.insert(sql, result);
    return result;
}

namespace {

// fbclient takes SIGINT and SIGTERM over on its first attach and then ignores them, so a station told
// to stop (logout, systemctl stop) would go on running. The process keeps its own dispositions: those
// it had before any attach, so that attaches running at once on two threads cannot save and restore
// fbclient's handlers in place of the process's.
class KeepStopSignals {
public:
    // The first construction must come before the first attach, because that is when originals()
    // reads the process's handlers. Later constructions read nothing again.
    KeepStopSignals() noexcept { (void)originals(); }
    ~KeepStopSignals()
    {
        // Puts back the handlers saved at the first open(), also when the attach throws. A handler
        // the process installs after that first open is replaced by the saved one when the next
        // one ends.
        const Dispositions& saved = originals();
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &saved[i], nullptr);
    }
    KeepStopSignals(const KeepStopSignals&) = delete;
    KeepStopSignals& operator=(const KeepStopSignals&) = delete;

private:
    static constexpr std::array<int, 2> kSignals{SIGINT, SIGTERM};
    using Dispositions = std::array<struct sigaction, 2>;
    static const Dispositions& originals() noexcept
    {
        // A function-local static is initialised once even when two threads arrive together; the
        // second waits for the first and then uses the same saved values.
        static const Dispositions saved = [] {
            Dispositions d{};
            for (std::size_t i = 0; i < kSignals.size(); ++i)
                sigaction(kSignals[i], nullptr, &d[i]);
            return d;
        }();
        return saved;
    }
};

} // namespace

// Refuses bad settings, attaches, then prepares the statements given in advance. The attachment
// member is set only when attachDatabase() returns, so a failed attach leaves the connection
// closed; a link lost while preparing also closes it and throws.
void Connection::Impl::open()
{
    if (attachment)
        return;
    // A 3.0 server aborts on a user name over 31 bytes, taking every client down with it; whatever the
    // server cannot take is refused here, before anything is sent.
    if (username.toUtf8().size() > kMaxUserNameBytes)
        throw Error(QStringLiteral("Kullanıcı adı en fazla %1 bayt olabilir; ayarlardaki ad %2 bayt.")
                        .arg(kMaxUserNameBytes)
                        .arg(username.toUtf8().size()),
                    kRefusedSetting);
    // The port starts at 0, so a connection whose port was never set is refused here too.
    if (port < 1 || port > 65535)
        throw Error(QStringLiteral("Sunucu portu 1 ile 65535 arasında olmalı; ayarlardaki port %1.").arg(port),
                    kRefusedSetting);
    if (database.toUtf8().size() > kMaxDatabasePathBytes)
        throw Error(QStringLiteral("Veritabanı yolu en fazla %1 bayt olabilir; ayarlardaki yol %2 bayt.")
                        .arg(kMaxDatabasePathBytes)
                        .arg(database.toUtf8().size()),
                    kRefusedSetting);
    // Lives to the end of this method, so the process's handlers are put back after the preparing
    // as well as after the attach.
    const KeepStopSignals keepStopSignals;
    ThrowStatusWrapper st(status());
    try {
        fb::Ref<Firebird::IProvider> provider(fb::Master()->getDispatcher());
        fb::Xpb dpb(
            fb::Master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&st, isc_dpb_user_name, username.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
        // Makes text travel as UTF-8 in both directions, which the toUtf8() on parameters and the
        // fromUtf8() on fields rely on.
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(&st, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        if (requireEncryption) {
            // Legacy_Auth makes no key to encrypt with; and a clear wire is refused, not fallen back to.
            dpb->insertString(&st, isc_dpb_auth_plugin_list, "Srp");
            dpb->insertString(&st, isc_dpb_config, "WireCrypt = Required");
        }
        dpb->insertInt(&st, isc_dpb_connect_timeout, connectTimeout);
        const QByteArray name = fb::ConnectString(server, port, database).toUtf8();
        attachment.reset(
            provider->attachDatabase(&st, name.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st)));
    } catch (const FbException& failure) {
        throw requireEncryption ? encryptionRefusal(fb::ToError(failure)) : fb::ToError(failure);
    }
    if (!std::exchange(skipPrepare, false))
        prepareAhead();
}

Error Connection::Impl::failed(const FbException& failure, bool* lost)
{
    // The error is copied out before dropLink() releases what the failed call was using.
    Error error = fb::ToError(failure);
    const bool gone = cutOff || fb::LinkLost(failure.getStatus());
    if (cutOff) {
        std::vector<long> codes = error.codes();
        // kNoAnswer goes in front while fbclient's own codes stay behind it, so tests for either
        // find what they look for.
        codes.insert(codes.begin(), kNoAnswer);
        error = Error(QStringLiteral("Sunucu %1 ms içinde yanıt vermedi; bağlantı kesildi.").arg(callTimeout.count()),
                      kNoAnswer, std::move(codes));
        cutOff = false;
    }
    if (gone)
        dropLink();
    if (lost)
        *lost = gone;
    return error;
}

// Each transaction start is a round trip: a connection that never queries (FIRMALAR.FDB) never pays it.
ITransaction* Connection::Impl::ensureTransaction(ThrowStatusWrapper& st)
{
    if (!transaction)
        transaction.reset(attachment->startTransaction(&st, sizeof kTpb, kTpb));
    return transaction.get();
}

void Connection::Impl::prepareAhead()
{
    for (const QString& sql : std::as_const(preparedOnOpen)) {
        ThrowStatusWrapper st(status());
        try {
            // Each statement gets a deadline of its own, so a long list is not held to a single
            // call's limit.
            const Watched watched(*this);
            // A null user leaves the statement idle in the cache, ready for the first query with
            // this text.
            if (cache.count(sql) == 0)
                acquire(sql, parse(sql), nullptr, st);
        } catch (const FbException& failure) {
            bool lost = false;
            Error error = failed(failure, &lost);
            if (lost)
                throw error;
            // A missing table or column is the query's to report, when it runs.
        } catch (const Error&) {
        }
    }
}

// Closing a cursor clears entry->user but leaves the cache's containers alone, so looping over
// them here is sound. closeCursors says whether the server is told: true for an orderly close,
// false once the link is gone.
void Connection::Impl::dropQueries(bool closeCursors) noexcept
{
    for (auto& [text, list] : cache) {
        for (auto& entry : list) {
            if (entry->user)
                entry->user->closeCursor(closeCursors);
        }
    }
}

// Works from the inside out: cursors, statements, transaction, attachment. A failure at any step
// jumps to the handler, and dropLink() then releases the rest without the server.
void Connection::Impl::close() noexcept
{
    if (!attachment) {
        dropLink();
        return;
    }
    ThrowStatusWrapper st(status());
    try {
        const Watched watched(*this);
        dropQueries(true);
        for (auto& [text, list] : cache) {
            for (auto& entry : list)
                fb::FreeAndForget(entry->statement, st);
        }
        cache.clear();
        if (transaction)
            fb::CommitAndForget(transaction, st);
        fb::DetachAndForget(attachment, st);
    } catch (const FbException&) {
        // The server could not be told; whatever is left is released below.
    }
    dropLink();
}

void Connection::Impl::dropLink() noexcept
{
    // Must come before the cache is cleared: the queries hold plain pointers to its entries, and
    // this makes them let go.
    dropQueries(false);
    cache.clear(); // releases statements and metadata before the attachment goes
    transaction.reset();
    attachment.reset();
}

// Returns an idle statement with this text or prepares another one. Two queries with the same text
// open at once therefore get two statements, and both stay in the cache for reuse. The caller must
// have an open attachment.
CachedStatement* Connection::Impl::acquire(const QString& sql,
                                           const std::shared_ptr<const ParsedSql>& parsedSql,
                                           Query::Impl* user, ThrowStatusWrapper& st)
{
    // The list exists before the prepare is tried, so a text that failed leaves an empty list, and
    // prepareAhead() does not try it again while this cache lasts.
    auto& list = cache[sql];
    for (auto& entry : list) {
        if (!entry->user) {
            entry->user = user;
            return entry.get();
        }
    }
    auto entry = std::make_unique<CachedStatement>();
    entry->sql = parsedSql;
    entry->statement.reset(attachment->prepare(
        &st, ensureTransaction(st), static_cast<unsigned>(parsedSql->positional.size()),
        parsedSql->positional.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
    ++prepares;
    entry->inMeta.reset(entry->statement->getInputMetadata(&st));
    entry->outMeta.reset(entry->statement->getOutputMetadata(&st));
    entry->inputs = describe(entry->inMeta.get(), st);
    entry->inputLength = entry->inMeta ? entry->inMeta->getMessageLength(&st) : 0;
    // The server counts every '?' in the SQL, including one written by hand, which has no name and
    // no entry in marker. buildInput() indexes both lists together, so they must be the same
    // length. The new entry is discarded when this throws.
    if (entry->inputs.size() != parsedSql->marker.size())
        throw Error(QStringLiteral("Parametre sayısı uyuşmuyor: %1 yerine %2")
                        .arg(parsedSql->marker.size())
                        .arg(entry->inputs.size()));
    auto layout = std::make_shared<Layout>();
    layout->columns = describe(entry->outMeta.get(), st);
    layout->messageLength = entry->outMeta ? entry->outMeta->getMessageLength(&st) : 0;
    for (unsigned i = 0; i < layout->columns.size(); ++i) {
        const QString alias = QString::fromUtf8(entry->outMeta->getAlias(&st, i));
        layout->names.append(alias);
        const QString key = alias.toUpper();
        if (!layout->byName.contains(key))
            layout->byName.insert(key, static_cast<int>(i));
    }
    entry->layout = std::move(layout);
    entry->user = user;
    // The vector may move its pointers as it grows, but not the entries they point to, so the
    // pointers held by queries stay valid.
    list.push_back(std::move(entry));
    return list.back().get();
}

Connection::Connection() : d_(std::make_unique<Impl>()) {}

// Queries still open on this connection lose their cursor and statement here, so closing or
// destroying them later touches nothing of it.
Connection::~Connection()
{
    close();
}

void Connection::setServer(const QString& server)
{
    d_->server = server;
}
void Connection::setDatabase(const QString& path)
{
    d_->database = path;
}
void Connection::setUsername(const QString& user)
{
    d_->username = user;
}
void Connection::setPassword(const QString& password)
{
    d_->password = password;
}
void Connection::setPort(int port)
{
    d_->port = port;
}
QString Connection::server() const
{
    return d_->server;
}
QString Connection::database() const
{
    return d_->database;
}
QString Connection::username() const
{
    return d_->username;
}
int Connection::port() const
{
    return d_->port;
}
void Connection::setRequireEncryption(bool required)
{
    d_->requireEncryption = required;
}
bool Connection::requireEncryption() const
{
    return d_->requireEncryption;
}

void Connection::open()
{
    d_->open();
}

void Connection::prepareOnOpen(const QStringList& sqls)
{
    d_->preparedOnOpen = sqls;
}

void Connection::prepareNow()
{
    // Preparing works directly on the attachment, so a closed connection has to be turned away
    // first.
    if (d_->attachment)
        d_->prepareAhead();
}

void Connection::skipPrepareOnNextOpen()
{
    d_->skipPrepare = true;
}

void Connection::setCallTimeout(std::chrono::milliseconds limit)
{
    d_->callTimeout = limit;
}

void Connection::setConnectTimeout(int seconds)
{
    d_->connectTimeout = seconds;
}

void Connection::setOpenOnQuery(bool open)
{
    d_->openOnQuery = open;
}

void Connection::close() noexcept
{
    d_->close();
}

bool Connection::connected() const noexcept
{
    return static_cast<bool>(d_->attachment);
}

QString Connection::connectString() const
{
    return fb::ConnectString(d_->server, d_->port, d_->database);
}

int Connection::preparedStatementCount() const noexcept
{
    int count = 0;
    // Counts statements in use as well as idle ones, and each copy of a text that was open more
    // than once.
    for (const auto& [text, list] : d_->cache)
        count += static_cast<int>(list.size());
    return count;
}

quint64 Connection::prepareCount() const noexcept
{
    return d_->prepares;
}

// ---- Query ---------------------------------------------------------------------------------------

namespace {

QString typeName(unsigned type)
{
    return QStringLiteral("SQL tipi %1").arg(type);
}

// Copies the bytes because a message is a plain byte buffer: reading it through a cast pointer
// would break the aliasing rules and could be misaligned.
template <typename T> T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A SMALLINT, INTEGER or BIGINT value as it lies in a message, before its scale.
qint64 loadInteger(const Slot& slot, const unsigned char* p)
{
    switch (slot.type) {
    case SQL_SHORT:
        return load<qint16>(p);
    case SQL_LONG:
        return load<qint32>(p);
    // Stands for SQL_INT64; callers come here only with one of the three integer types.
    default:
        return load<qint64>(p);
    }
}

template <typename T> void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// n may be at most 18: 10^18 fits in a qint64 and 10^19 does not. Zero or a negative n gives 1.
qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

bool isText(unsigned type)
{
    return type == SQL_VARYING || type == SQL_TEXT;
}

// An integer as the described numeric type wants it; false when it does not fit there.
bool storeInteger(unsigned char* p, const Slot& slot, qint64 v)
{
    switch (slot.type) {
    case SQL_FLOAT:
        store(p, static_cast<float>(v));
        return true;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        store(p, static_cast<double>(v));
        return true;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        if (slot.scale > 0 || slot.scale < -18)
            return false;
        const qint64 factor = pow10(-slot.scale);
        // Dividing the limits instead of multiplying the value keeps the test itself from
        // overflowing. At scale -2 the largest value let through is 92233720368547758.
        if (v > std::numeric_limits<qint64>::max() / factor ||
            v < std::numeric_limits<qint64>::min() / factor)
            return false;
        const qint64 scaled = v * factor;
        if (slot.type == SQL_SHORT) {
            if (scaled < std::numeric_limits<qint16>::min() || scaled > std::numeric_limits<qint16>::max())
                return false;
            store(p, static_cast<qint16>(scaled));
        } else if (slot.type == SQL_LONG) {
            if (scaled < std::numeric_limits<qint32>::min() || scaled > std::numeric_limits<qint32>::max())
                return false;
            store(p, static_cast<qint32>(scaled));
        } else {
            store(p, scaled);
        }
        return true;
    }
    default:
        return false;
    }
}

// Does the value go into the parameter as the server described it?
bool fitsDescribed(const Query::Impl::Param& param, const Slot& slot)
{
    switch (param.kind) {
    case Query::Impl::Param::Null:
        return true;
    case Query::Impl::Param::Text:
        // Both sizes are in bytes. Text for a number or date parameter never fits, and so is sent
        // as text for the server to convert.
        return isText(slot.type) && static_cast<unsigned>(param.text.size()) <= slot.length;
    case Query::Impl::Param::Int: {
        // A trial run of the real store, so the test and the later write cannot disagree; eight
        // bytes hold the widest type it writes.
        unsigned char scratch[8];
        return storeInteger(scratch, slot, param.number);
    }
    }
    return false;
}

} // namespace

// Packs the parameters into one message. When all of them fit the server's description, that is
// used as it is; otherwise only the misfits are described anew, and the message is laid out by the
// new metadata. Needs a statement already acquired.
void Query::Impl::buildInput(ThrowStatusWrapper& st)
{
    const CachedStatement& cached = *statement;
    const std::vector<qsizetype>& marker = parsed->marker;
    const std::vector<Slot>* slots = &cached.inputs;
    unsigned length = cached.inputLength;
    std::vector<Slot> custom;

    // Metadata made for an earlier open must not be paired with the message built now.
    customInput.reset();
    bool allFit = true;
    for (size_t i = 0; i < marker.size() && allFit; ++i)
        allFit = fitsDescribed(params[static_cast<size_t>(marker[i])], cached.inputs[i]);
    if (!allFit) {
        // Describe the odd values by what they are and let the server convert them: text longer than the
        // column, a number for a text parameter and the like.
        fb::Ref<Firebird::IMetadataBuilder> builder(cached.inMeta->getBuilder(&st));
        // Goes by marker, not by name: a value used twice may fit one place and not the other, and
        // only the misfit is changed.
        for (size_t i = 0; i < marker.size(); ++i) {
            const Param& param = params[static_cast<size_t>(marker[i])];
            if (fitsDescribed(param, cached.inputs[i]))
                continue;
            const unsigned index = static_cast<unsigned>(i);
            if (param.kind == Param::Text) {
                builder->setType(&st, index, SQL_VARYING);
                builder->setSubType(&st, index, 0);
                builder->setScale(&st, index, 0);
                // Empty text for a number or date parameter comes here with size 0, and is
                // described with length 1.
                builder->setLength(&st, index,
                                   static_cast<unsigned>(std::max<qsizetype>(param.text.size(), 1)));
                // A text parameter keeps the character set the server gave it, so only its type
                // and length change.
                builder->setCharSet(&st, index,
                                    isText(cached.inputs[i].type) ? cached.inputs[i].charset : kCharsetUtf8);
            } else {
                builder->setType(&st, index, SQL_INT64);
                builder->setSubType(&st, index, 0);
                builder->setScale(&st, index, 0);
                builder->setLength(&st, index, sizeof(qint64));
            }
        }
        customInput.reset(builder->getMetadata(&st));
        // A changed type or length moves the values after it, so all offsets are read again from
        // the new metadata.
        custom = describe(customInput.get(), st);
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
            // The value's own bytes stay zero; the indicator alone makes it null.
            store<qint16>(input.data() + slot.nullOffset, -1);
            break;
        case Param::Text: {
            const auto size = static_cast<unsigned>(param.text.size());
            if (slot.type == SQL_VARYING) {
                // A VARYING starts with its length in two bytes: "Ali" is stored as 3 followed by
                // three bytes, and what lies beyond them is ignored.
                store(p, static_cast<quint16>(size));
                std::memcpy(p + sizeof(quint16), param.text.constData(), size);
            } else {
                std::memcpy(p, param.text.constData(), size);
                // A CHAR parameter has no length field, so the rest is filled with spaces. The
                // difference cannot go below zero, because text longer than the slot was
                // redescribed as VARYING above.
                std::memset(p + size, ' ', slot.length - size);
            }
            break;
        }
        case Param::Int:
            // The result can be ignored: either fitsDescribed() has tried the same store, or the
            // slot is an unscaled 64-bit one that takes every qint64.
            storeInteger(p, slot, param.number);
            break;
        }
    }
}

// Takes a statement, opens its cursor and fetches the first row.
void Query::Impl::run(ThrowStatusWrapper& st)
{
    Connection::Impl& c = connection.impl();
    // One deadline covers all of this: the prepare if one is needed, the transaction start, the
    // open and the first fetch.
    const Connection::Impl::Watched watched(c);
    statement = c.acquire(sql, parsed, this, st);
    buildInput(st);
    IMessageMetadata* inMeta = customInput ? customInput.get() : statement->inMeta.get();
    // The metadata must be the one the input was packed by. With no parameters the message is
    // empty, and null is passed in its place.
    cursor.reset(statement->statement->openCursor(&st, c.ensureTransaction(st), inMeta,
                                                  input.empty() ? nullptr : input.data(),
                                                  statement->outMeta.get(), 0));
    layout = statement->layout;
    row.assign(layout->messageLength, 0);
    // The first row is current as soon as the query is open, so callers read it before calling
    // next().
    hasRow = cursor->fetchNext(&st, row.data()) == IStatus::RESULT_OK;
    atEnd = !hasRow;
    fetched = hasRow ? 1 : 0;
}

// Gives the statement back to the cache as idle; the cursor must be gone by then, because the next
// query may open its own on it.
void Query::Impl::releaseStatement() noexcept
{
    if (statement)
        statement->user = nullptr;
    statement = nullptr;
    customInput.reset();
}

// Ends this query's hold on the connection, telling the server when talk is true. It runs for the
// query's own close and also from dropQueries() for queries that did not ask for it.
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
    // The current row stays in its buffer, and hasRow is untouched, so it can still be read; only
    // moving on from it fails.
    if (cursor && !talk && !atEnd)
        lostCursor = true; // rows were still to come
    cursor.reset();
    releaseStatement();
}

const Slot& Query::Impl::column(const QString& name) const
{
    if (layout) {
        // Keys are upper case, so a name already written that way is found without making a
        // converted copy.
        auto it = layout->byName.constFind(name);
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
    // No current row reads the same as a null value, so after close() or past the last row fields
    // give empty text or zero instead of stale bytes.
    if (!hasRow || load<qint16>(row.data() + slot.nullOffset) != 0)
        return nullptr;
    return row.data() + slot.offset;
}

// The row holds only the blob's identifier, so its content is fetched here, in calls to the
// server. Unlike the other fields it cannot be read once the connection is gone.
QString Query::Impl::blobText(const Slot& slot, const QString& name) const
{
    Connection::Impl& c = connection.impl();
    if (!c.attachment)
        throw Error(QStringLiteral("Bağlantı kapalı; alan okunamıyor: %1").arg(name));
    ThrowStatusWrapper st(c.status());
    try {
        const Connection::Impl::Watched watched(c);
        auto id = load<ISC_QUAD>(row.data() + slot.offset);
        fb::Ref<Firebird::IBlob> blob(c.attachment->openBlob(&st, c.ensureTransaction(st), &id, 0, nullptr));
        QByteArray bytes;
        char buffer[16384];
        for (;;) {
            unsigned got = 0;
            // A segment longer than the buffer arrives in several pieces; each result but
            // RESULT_NO_DATA appends what came, so the pieces join up again.
            const int result = blob->getSegment(&st, sizeof buffer, buffer, &got);
            if (result == IStatus::RESULT_NO_DATA)
                break;
            bytes.append(buffer, static_cast<qsizetype>(got));
        }
        fb::CloseAndForget(blob, st);
        // Decoded only when complete, since a character of several bytes may be split between two
        // segments.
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
    // Values set for the earlier SQL are dropped, and every parameter starts as null again.
    // Between opens of the same SQL they are kept.
    d_->params.assign(static_cast<size_t>(d_->parsed->names.size()), Impl::Param{});
}

namespace {

// Names are given without the colon and in any case. Before setSql() there is nothing to look in,
// so every name is reported as missing.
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
    // An empty string is sent as empty text, not as NULL.
    param.text = value.toUtf8();
}

void Query::setParamInt(const QString& name, qint64 value)
{
    Impl::Param& param = findParam(*d_, name);
    param.kind = Impl::Param::Int;
    param.number = value;
    param.text.clear();
}

// Runs the query from the start, with the values now set. It makes at most two attempts, the
// second only when the link was lost on a connection that was open beforehand.
void Query::open()
{
    close();
    if (!d_->parsed || d_->sql.isEmpty())
        throw Error(QStringLiteral("Sorgunun SQL metni boş"));
    Connection::Impl& c = d_->connection.impl();
    // Read before c.open() below: a connection attached just now and lost again is no leftover
    // from a server restart, so it is not retried.
    const bool wasOpen = static_cast<bool>(c.attachment);
    if (!wasOpen && !c.openOnQuery)
        throw Error(QStringLiteral("Veritabanı bağlantısı açık değil."), kNotConnected);
    for (int attempt = 0;; ++attempt) {
        // Does nothing on the first attempt when already attached. On the second, failed() has
        // dropped the link, so this attaches anew. Its errors lie outside the try and go straight
        // to the caller.
        c.open();
        ThrowStatusWrapper st(c.status());
        try {
            d_->run(st);
            return;
        } catch (const FbException& failure) {
            // The cursor goes before failed() runs. If the link is lost, dropQueries() then no
            // longer finds this query, and it is not marked as having lost rows.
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
            d_->cursor.reset();
            d_->releaseStatement();
            d_->hasRow = false;
            throw;
        }
    }
}

// Keeps the SQL, the parameter values and the layout, so the query can simply be opened again.
void Query::close() noexcept
{
    d_->closeCursor(true);
    d_->hasRow = false;
    d_->atEnd = false;
    d_->lostCursor = false;
    d_->fetched = 0;
}

bool Query::active() const noexcept
{
    // Stays true after the last row has been read, until the query is closed or the connection
    // takes the cursor away.
    return static_cast<bool>(d_->cursor);
}

int Query::recordCount() const noexcept
{
    // Rows fetched so far, not the size of the result: 1 right after opening a query that has
    // rows, one more for each next() that returns true.
    return d_->fetched;
}

bool Query::next()
{
    // Thrown on every call until the query is closed or opened again.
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
        // Marking the end first keeps closeCursor() from recording lost rows. The error is thrown
        // once, here, and later calls just return false.
        d_->atEnd = true;
        d_->closeCursor(false);
        d_->lostCursor = false;
        throw c.failed(failure);
    }
    if (!d_->hasRow) {
        // The cursor and the statement are kept until close(), so until then another query with
        // the same text gets a statement of its own.
        d_->atEnd = true;
        return false;
    }
    ++d_->fetched;
    return true;
}

QString Query::fieldText(const QString& name) const
{
    const Slot& slot = d_->column(name);
    const unsigned char* p = d_->value(slot);
    if (!p)
        return QString();
    switch (slot.type) {
    case SQL_VARYING:
        return QString::fromUtf8(reinterpret_cast<const char*>(p + sizeof(quint16)), load<quint16>(p));
    case SQL_TEXT: {
        // CHAR values come padded to the column's length. Trimming drops the padding, and with it
        // any trailing spaces that were stored.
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
        // Unsigned, because the smallest qint64 has no positive counterpart. The sign is written
        // apart, as dividing would lose it for small values: -5 at scale -2 gives 0 and 05, so
        // "-0.05".
        const quint64 magnitude = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
        // The fraction is padded with zeros to the full scale: 12305 at scale -2 is "123.05". The
        // separator is a point whatever the locale.
        return QStringLiteral("%1%2.%3")
            .arg(v < 0 ? QStringLiteral("-") : QString())
            .arg(magnitude / static_cast<quint64>(factor))
            .arg(magnitude % static_cast<quint64>(factor), -slot.scale, 10, QLatin1Char('0'));
    }
    case SQL_FLOAT:
        return QString::number(static_cast<double>(load<float>(p)), 'g', 7);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        // Fifteen digits keep the binary remainder out of sight: 0.1 prints as 0.1, not as
        // 0.10000000000000001.
        return QString::number(load<double>(p), 'g', 15);
    case SQL_BOOLEAN:
        return *p ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_TYPE_DATE:
        // Firebird counts days from 17 November 1858, which is Julian day 2400001, so the sum is
        // what Qt expects.
        return QDate::fromJulianDay(load<ISC_DATE>(p) + 2400001).toString(QStringLiteral("dd.MM.yyyy"));
    case SQL_TYPE_TIME:
        // The time is in ten-thousandths of a second: noon is 432000000, and a tenth of that is
        // Qt's 43200000 milliseconds.
        return QTime::fromMSecsSinceStartOfDay(static_cast<int>(load<ISC_TIME>(p) / 10))
            .toString(QStringLiteral("HH:mm:ss"));
    case SQL_TIMESTAMP: {
        const auto stamp = load<ISC_TIMESTAMP>(p);
        const QDate date = QDate::fromJulianDay(stamp.timestamp_date + 2400001);
        const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(stamp.timestamp_time / 10));
        return QDateTime(date, time).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case SQL_BLOB:
        return d_->blobText(slot, name);
    default:
        throw Error(QStringLiteral("Alan metin olarak okunamıyor: %1 (%2)").arg(name, typeName(slot.type)));
    }
}

// Null reads as 0; fieldIsNull() tells the two apart. Fractions in numeric columns are rounded,
// while text must be a whole number, so "12.5" throws.
qint64 Query::fieldInt(const QString& name) const
{
    const Slot& slot = d_->column(name);
    const unsigned char* p = d_->value(slot);
    if (!p)
        return 0;
    const auto fromDouble = [&](double v) {
        // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        const double r = std::round(v);
        // 2^63 is exact in a double; anything at or beyond it does not fit
        if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
            throw Error(QStringLiteral("Alan tamsayıya sığmıyor: %1").arg(name));
        return static_cast<qint64>(r);
    };
    switch (slot.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = loadInteger(slot, p);
        // Unscaled integers are returned as they are, without passing through a double, which is
        // exact only up to 2^53.
        if (slot.scale == 0)
            return v;
        return fromDouble(fieldDouble(name));
    }
    case SQL_FLOAT:
        return fromDouble(static_cast<double>(load<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return fromDouble(load<double>(p));
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_BLOB: {
        const QString text = fieldText(name).trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' geçerli bir tamsayı değil (alan %2)").arg(text, name));
        return v;
    }
    default:
        throw Error(QStringLiteral("Alan tamsayı olarak okunamıyor: %1 (%2)").arg(name, typeName(slot.type)));
    }
}

double Query::fieldDouble(const QString& name) const
{
    const Slot& slot = d_->column(name);
    const unsigned char* p = d_->value(slot);
    if (!p)
        return 0.0;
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
        return static_cast<double>(load<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(p);
    case SQL_BOOLEAN:
        return *p ? 1.0 : 0.0;
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_BLOB: {
        QString text = fieldText(name).trimmed();
        if (text.isEmpty())
            return 0.0;
        // A decimal comma is accepted only when there is no point: "12,5" is 12.5, while "1.234,5"
        // stays as it is and is refused below instead of being guessed at.
        if (!text.contains(u'.'))
            text.replace(u',', u'.');
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' geçerli bir sayı değil (alan %2)").arg(text, name));
        return v;
    }
    default:
        throw Error(QStringLiteral("Alan sayı olarak okunamıyor: %1 (%2)").arg(name, typeName(slot.type)));
    }
}

bool Query::fieldIsNull(const QString& name) const
{
    // Also true when there is no current row; an unknown name throws instead.
    return d_->value(d_->column(name)) == nullptr;
}

QStringList Query::fieldNames() const
{
    // Empty until the first successful open; after a close the names of the last result remain.
    return d_->layout ? d_->layout->names : QStringList();
}

bool IsEncryptionRefused(const Error& error) noexcept
{
    return error.hasCode(isc_wirecrypt_incompatible) || error.hasCode(isc_miss_wirecrypt) ||
           error.hasCode(isc_wirecrypt_key) || error.hasCode(isc_wirecrypt_plugin);
}

// Firebird heads a truncated string with its general arithmetic code, which covers numeric
// overflow too, so either code is enough.
bool IsValueTooLong(const Error& error) noexcept
{
    return std::any_of(error.codes().begin(), error.codes().end(),
                       [](long code) { return code == isc_arith_except || code == isc_string_truncation; });
}

bool IsLinkLost(const Error& error) noexcept
{
    // Looks through the whole list of codes, since the one that tells of the lost link need not be
    // the first.
    return std::any_of(error.codes().begin(), error.codes().end(), [](long code) { return IsConnectionLost(code); });
}

// An error often carries several codes, and the first test that matches decides, so the order
// matters: from the specific cause to the general one.
QString ProblemText(const Error& error)
{
    const auto has = [&error](long code) { return error.hasCode(code); };
    if (has(kRefusedSetting) || IsEncryptionRefused(error))
        return error.message();
    // Comes before the network tests, because an error from a cut call still has fbclient's own
    // codes behind kNoAnswer.
    if (has(kNoAnswer))
        return QStringLiteral("Sunucu yanıt vermiyor.");
    if (has(isc_login))
        return QStringLiteral("Kullanıcı adı veya şifre sunucuca kabul edilmedi.");
    if (has(isc_dsql_relation_err) || has(isc_dsql_field_err))
        return QStringLiteral("Veritabanında beklenen bir tablo veya sütun yok.");
    if (has(isc_io_error) || has(isc_io_open_err))
        return QStringLiteral("Veritabanı dosyası bulunamadı veya açılamadı.");
    // These codes count as a lost link too, so they must be tested before IsLinkLost(); otherwise
    // a server never reached would be reported as a connection that broke.
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_connect_reject) || has(kNotConnected))
        return QStringLiteral("Sunucuya bağlanılamıyor.");
    if (IsLinkLost(error))
        return QStringLiteral("Sunucuyla bağlantı koptu.");
    return QStringLiteral("Veritabanı hatası (kod %1).").arg(error.code());
}

// The two codes of this program's own are listed with Firebird's, so errors made here are classed
// like those from the server. IsLinkLost() rests on this list.
bool IsConnectionLost(long code) noexcept
{
    switch (code) {
    case isc_network_error:       // Unable to complete network request to host
    case isc_net_read_err:        // Error reading data from the connection
    case isc_net_write_err:       // Error writing data to the connection
    case isc_net_connect_err:     // Failed to establish a connection
    case isc_connect_reject:      // no answer to the handshake within the connect timeout
    case isc_net_server_shutdown: // the server went down under the attachment
    case isc_lost_db_connection:  // connection lost to database
    case isc_conn_lost:
    case isc_att_shutdown:  // connection shutdown (killed, or the server stopping)
    case isc_shutdown:      // database shutdown
    case isc_bad_db_handle: // the attachment is already gone
    case kNoAnswer:         // cut off by the call watchdog
    case kNotConnected:
        return true;
    default:
        return false;
    }
}

} // namespace sorvelin::db
