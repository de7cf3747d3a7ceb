// SPDX-License-Identifier: MIT
// The insides of a Connection that its queries share: the attachment, the statement cache, the watchdog.
// Internal to the data layer.
#pragma once

#include "platform/CallWatchdog.h"
#include "platform/Connection.h"
#include "core/Error.h"
#include "platform/FbHandles.h"
#include "platform/Query.h"
#include "platform/SocketGate.h"
#include "platform/SqlParameters.h"
#include "platform/ValueCodec.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sorvelin::db {

namespace detail {

inline constexpr int kDefaultConnectTimeoutSeconds = 10;
// An attach is watched for three times its connect timeout and a second more: fbclient's own timeout ends
// a server that never answers the connect first, and the watchdog one that stops answering in the middle.
// Not less: a server answers a wrong password only after a delay of its own, longer on a busy server, and
// a login cut before that would be taken for a silent server and tried again at once.
inline constexpr int kAttachLimitTimeouts = 3;
inline constexpr std::chrono::milliseconds kAttachMargin{1000};

// The row layout of a prepared statement, shared with every query that read a row through it, so a
// fetched row stays readable after the statement is gone.
struct Layout {
    std::vector<Slot> columns;
    QStringList names;          // aliases as the server gives them
    QHash<QString, int> byName; // upper-case alias -> column; the first of equal names wins
    unsigned messageLength = 0;
};

// One prepared statement of the cache, with what every open of it needs.
struct CachedStatement {
    std::shared_ptr<const ParsedSql> sql;
    fb::Ref<Firebird::IStatement> statement;
    fb::Ref<Firebird::IMessageMetadata> inMeta;
    fb::Ref<Firebird::IMessageMetadata> outMeta;
    std::vector<Slot> inputs;
    unsigned inputLength = 0;
    std::shared_ptr<const Layout> layout;
    Query::Impl* user = nullptr; // the query whose cursor is open on it; a statement holds one cursor
};

// Closes the cursor a query has open on a cached statement, telling the server when talk is true; the
// query then holds no statement.
void DropCursor(Query::Impl& query, bool talk) noexcept;

} // namespace detail

struct Connection::Impl {
    QString server;
    QString database;
    QString username;
    QString password;
    int port = 0;
    bool requireEncryption = false;

    fb::Status statusObject = fb::NewStatus();
    fb::Ref<Firebird::IAttachment> attachment;
    fb::Ref<Firebird::ITransaction> transaction;
    // Prepared statements of this attachment by SQL text; more than one only when queries with the
    // same text had cursors open at once.
    std::unordered_map<QString, std::vector<std::unique_ptr<detail::CachedStatement>>> cache;
    QHash<QString, std::shared_ptr<const detail::ParsedSql>> parsed;
    QStringList preparedOnOpen;
    quint64 prepares = 0;
    std::chrono::milliseconds callTimeout{0};
    int connectTimeout = detail::kDefaultConnectTimeoutSeconds;
    bool openOnQuery = true;
    // How long the last attach took: a call on a slow link may take as long (see callLimit()).
    std::chrono::milliseconds attachTook{0};
    bool cutOff = false; // the last watched call was cut by the watchdog
    std::optional<QStringList> preparedOnNextOpen; // in place of preparedOnOpen, once
    // Before the watchdog, which cuts through it: the watchdog's thread ends first.
    detail::SocketGate gate;
    std::unique_ptr<detail::CallWatchdog> watchdog;

    // The limit of one call on the attachment now open: the set call timeout, or as long as the attach
    // took when that was longer. An attach is several round trips and a call one or two, so a link whose
    // round trip is long (a satellite, a poor mobile link) gets room for its calls, and a fast one keeps
    // the set limit. 0: calls are not watched.
    std::chrono::milliseconds callLimit() const
    {
        if (callTimeout.count() <= 0)
            return callTimeout;
        return std::max(callTimeout, attachTook);
    }

    // Watches the calls to the server made while it lives (with `limit`, or the call limit on an open
    // attachment); gone before any error handling drops the attachment.
    class Watched {
    public:
        explicit Watched(Impl& c, std::chrono::milliseconds limit = std::chrono::milliseconds(0)) : c_(c)
        {
            c_.cutOff = false;
            // An explicit limit is the attach's; the calls on an open attachment take the call limit.
            const bool attach = limit.count() > 0;
            if (!attach && c_.attachment)
                limit = c_.callLimit();
            if (limit.count() > 0) {
                if (!c_.watchdog)
                    c_.watchdog = std::make_unique<detail::CallWatchdog>();
                c_.watchdog->arm(c_.gate, limit, !attach);
            }
        }
        ~Watched()
        {
            if (c_.watchdog && c_.watchdog->disarm())
                c_.cutOff = true;
        }
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;

    private:
        Impl& c_;
    };

    Firebird::IStatus* status() const { return statusObject.get(); }
    std::shared_ptr<const detail::ParsedSql> parse(const QString& sql);
    void open();
    void prepareAhead();
    void prepareAhead(const QStringList& sqls);
    Firebird::ITransaction* ensureTransaction(Firebird::ThrowStatusWrapper& st);
    void close() noexcept;
    void dropLink() noexcept;
    void dropQueries(bool closeCursors) noexcept;
    detail::CachedStatement* acquire(const QString& sql,
                                     const std::shared_ptr<const detail::ParsedSql>& parsedSql,
                                     Query::Impl* user, Firebird::ThrowStatusWrapper& st);
    static Error stoppedError();
    static std::vector<long> withCode(long code, const Error& error);
    // After a failed call: drops the connection when the link is gone. Returns the error to throw.
    Error failed(const Firebird::FbException& failure, bool* lost = nullptr);
};

} // namespace sorvelin::db
