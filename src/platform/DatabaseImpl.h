// SPDX-License-Identifier: MIT
// The insides of a Connection that its queries share: the attachment, the statement cache, the watchdog.
// Internal to the data layer.
#pragma once

#include "platform/CallWatchdog.h"
#include "platform/Connection.h"
#include "platform/Error.h"
#include "platform/FbHandles.h"
#include "platform/Query.h"
#include "platform/SqlParameters.h"
#include "platform/ValueCodec.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sorvelin::db {

namespace detail {

inline constexpr int kDefaultConnectTimeoutSeconds = 10;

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
    bool cutOff = false; // the last watched call was aborted by the watchdog
    std::optional<QStringList> preparedOnNextOpen; // in place of preparedOnOpen, once
    std::unique_ptr<detail::CallWatchdog> watchdog;

    // Watches the calls to the server made while it lives; set up after attaching, gone before any
    // error handling drops the attachment.
    class Watched {
    public:
        explicit Watched(Impl& c) : c_(c)
        {
            c_.cutOff = false;
            if (c_.callTimeout.count() > 0 && c_.attachment) {
                if (!c_.watchdog)
                    c_.watchdog = std::make_unique<detail::CallWatchdog>();
                c_.watchdog->arm(c_.attachment.get(), c_.callTimeout);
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
    // After a failed call: drops the connection when the link is gone. Returns the error to throw.
    Error failed(const Firebird::FbException& failure, bool* lost = nullptr);
};

} // namespace sorvelin::db
