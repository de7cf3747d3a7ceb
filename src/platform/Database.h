// SPDX-License-Identifier: MIT
// A small data layer over fbclient's C++ interface: connections and parameterised queries.
// Attachments always use SQL dialect 3 and the UTF8 character set. Every failure is sorvelin::Error,
// carrying the server's message text and its error code.
#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace sorvelin::db {

// Error codes of our own, beside fbclient's isc codes.
inline constexpr long kNoAnswer = -1001;      // the server did not answer a call in time; the link was cut
inline constexpr long kRefusedSetting = -1002; // a setting the server cannot take, refused before sending
inline constexpr long kNotConnected = -1003;   // a query on a closed connection that may not open itself

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Parameters are meant to be set while the connection is closed. Set while it is open they are only
    // stored: the open attachment is kept and the next open() (or reconnect) uses them.
    void setServer(const QString& server); // host name or address; empty means "localhost"
    void setDatabase(const QString& path); // database path as the server sees it
    void setUsername(const QString& user);
    void setPassword(const QString& password);
    void setPort(int port);
    QString server() const;
    QString database() const;
    QString username() const;
    int port() const;
    // sifreleme=E: log in with Srp only and demand an encrypted wire. A server that offers none, or a
    // user only the legacy login knows, is refused before anything of the shop's crosses the wire, with
    // a Turkish message. Off (the default) takes what the server offers, as older servers need.
    void setRequireEncryption(bool required);
    bool requireEncryption() const;

    // Attaches and prepares the statements given to prepareOnOpen(). The connection's one transaction
    // (read committed, read only) starts with the first statement. Does nothing when open. Throws Error
    // when the server or the database cannot be reached or the login is refused.
    void open();
    // Commits the transaction and detaches. Does nothing when closed; never throws.
    void close() noexcept;
    // False after a failed open and after the link to the server was found lost.
    bool connected() const noexcept;

    // What fbclient is given to attach: "host/port:path"; an IPv6 address in brackets, no port when 0.
    QString connectString() const;

    // Statements prepared whenever the connection attaches, at open() and at every reconnect, so the
    // first query with one of these texts costs a single round trip. A statement that fails to prepare
    // there is left for its query to report.
    void prepareOnOpen(const QStringList& sqls);
    // Prepares those statements now, on an open connection, when they are not prepared yet; an attach
    // told to skip them (skipPrepareOnNextOpen) leaves them for this. Failures are left for the query.
    void prepareNow();
    void skipPrepareOnNextOpen();

    // How long one call to the server may take once attached; 0 (the default) waits as long as fbclient
    // does. A call still running when its time is up has its attachment aborted, so it returns at once
    // with a lost link (kNoAnswer) instead of waiting on a silent network.
    void setCallTimeout(std::chrono::milliseconds limit);
    // Seconds an attach may take to reach the server (fbclient's connect timeout); 10 by default.
    void setConnectTimeout(int seconds);
    // Whether a query on a closed connection opens it, and a query that finds the link lost reconnects
    // once (the default). Off, such queries fail with kNotConnected or the lost link, and whoever owns
    // the connection reconnects it where waiting does no harm.
    void setOpenOnQuery(bool open);

    // Prepared statements held for reuse now, and statements prepared since this object was made.
    int preparedStatementCount() const noexcept;
    quint64 prepareCount() const noexcept;

    struct Impl;
    Impl& impl() { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

// A query bound to a connection. Opening it on a closed connection opens the connection first.
// Statements are prepared once per attachment and reused by later queries with the same text.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // SQL with :NAME parameters.
    void setSql(const QString& sql);
    void setParamText(const QString& name, const QString& value);
    void setParamInt(const QString& name, qint64 value);

    // Runs the query and fetches its first row; an open query runs again with the current values.
    // A parameter never set is null. When the connection was open but its link turns out lost (the
    // server restarted), it reconnects once and runs the query again.
    void open();
    void close() noexcept;
    bool active() const noexcept;

    // Rows fetched so far: 0 or 1 after open().
    int recordCount() const noexcept;
    bool isEmpty() const noexcept { return recordCount() == 0; }
    // Fetches the next row; false at the end.
    bool next();

    // Fields of the current row by name (case-insensitive). A missing column is an Error; null reads
    // as the empty text or 0; CHAR values come without trailing blanks. With no current row every
    // field reads as null.
    QString fieldText(const QString& name) const;
    qint64 fieldInt(const QString& name) const;
    double fieldDouble(const QString& name) const;
    bool fieldIsNull(const QString& name) const;
    QStringList fieldNames() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

// The longest user name (in UTF-8 bytes) a Firebird 3 server takes, and the longest path a file system
// of its host takes (PATH_MAX less its terminator). A longer user name makes a 3.0 server abort, so the
// connection refuses it before sending anything; a longer path could never name a file.
inline constexpr int kMaxUserNameBytes = 31;
inline constexpr int kMaxDatabasePathBytes = 4095;

// True for the error codes by which fbclient reports a lost or refused link to the server.
bool IsConnectionLost(long code) noexcept;
// True when any code of the error says the link to the server is lost, cut off or not there.
bool IsLinkLost(const Error& error) noexcept;
// Why the database cannot be used, in a short Turkish sentence for the window's notice; the server's own
// text goes to the journal.
QString ProblemText(const Error& error);
// True when any code of the error says the server refused a value too long for its parameter.
bool IsValueTooLong(const Error& error) noexcept;
// True when the server would not give the encrypted wire the connection demanded.
bool IsEncryptionRefused(const Error& error) noexcept;

} // namespace sorvelin::db
