// SPDX-License-Identifier: MIT
// A connection to a Firebird database: its settings, its attachment and its one transaction.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace sorvelin::db {

// The longest user name (in UTF-8 bytes) a Firebird 3 server takes, and the longest path a file system
// of its host takes (PATH_MAX less its terminator). A longer user name makes a 3.0 server abort, so the
// connection refuses it before sending anything; a longer path could never name a file.
inline constexpr int kMaxUserNameBytes = 31;
inline constexpr int kMaxDatabasePathBytes = 4095;

class Query;

// Why this machine cannot resolve an absolute database path (a loop of symbolic links, a path or name
// too long for it), in Turkish; empty when it can, when nothing of the path exists here, or when the
// path is not one of this machine's (relative, an alias, a Windows path). A 3.0 server given a looping
// path crashes, so such a path is never sent; nor one the server would resolve otherwise than this
// machine (a leading "~", a "." or ".." component).
QString UnresolvablePathReason(const QString& path);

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
    // Commits the transaction and detaches. Does nothing when closed; never throws. After stop(), only
    // lets go of the attachment, without a word to the server.
    void close() noexcept;
    // From any thread, for good: a call in flight on another thread returns at once (its socket is shut
    // down, never closed under it), and every later call and open fails at once. For a connection whose
    // owner is going away, so that no thread of it waits on the server.
    void stop() noexcept;
    // False after a failed open and after the link to the server was found lost.
    bool connected() const noexcept;

    // What fbclient is given to attach: "host/port:path"; an IPv6 address in brackets, no port when 0.
    QString connectString() const;

    // Statements prepared whenever the connection attaches, at open() and at every reconnect, so the
    // first query with one of these texts costs a single round trip. A statement that fails to prepare
    // there is left for its query to report.
    void prepareOnOpen(const QStringList& sqls);
    // Prepares those statements now, on an open connection, when they are not prepared yet; an attach
    // given others (prepareOnNextOpenInstead) leaves them for this. Failures are left for the query.
    void prepareNow();
    // The next attach prepares these in place of prepareOnOpen()'s (none for an empty list); the attaches
    // after it go back to those.
    void prepareOnNextOpenInstead(const QStringList& sqls);

    // How long one call to the server may take once attached; 0 (the default) waits as long as fbclient
    // does. A call still running when its time is up has its socket shut down, so it returns at once
    // with a lost link (kNoAnswer) instead of waiting on a silent network. On a link slower than that,
    // a call may take as long as its attach took (callLimit()).
    void setCallTimeout(std::chrono::milliseconds limit);
    // The limit of one call now: the call timeout, or the last attach's time when that was longer.
    std::chrono::milliseconds callLimit() const noexcept;
    // Seconds an attach may take to reach the server (fbclient's connect timeout); 10 by default. The
    // whole attach is cut after three times that and a second, however far it got.
    void setConnectTimeout(int seconds);
    // Whether a query on a closed connection opens it, and a query that finds the link lost reconnects
    // once (the default). Off, such queries fail with kNotConnected or the lost link, and whoever owns
    // the connection reconnects it where waiting does no harm.
    void setOpenOnQuery(bool open);

    // The connection's own descriptor of its attachment's socket (-1 when not attached): for looking
    // at the link, never for reading or writing it.
    int socketDescriptor() const noexcept;

    // Prepared statements held for reuse now, and statements prepared since this object was made.
    int preparedStatementCount() const noexcept;
    quint64 prepareCount() const noexcept;

private:
    // A query works on the connection's attachment and statement cache.
    friend class Query;
    struct Impl;
    Impl& impl() noexcept { return *d_; }

    std::unique_ptr<Impl> d_;
};

} // namespace sorvelin::db
