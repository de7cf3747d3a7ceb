// SPDX-License-Identifier: MIT
// A parameterised query on a Connection, and the fields of its current row.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace sorvelin::db {

class Connection;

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

    // Fields of the current row by name (case-insensitive), nothing for null. A missing column is an
    // Error, and so is a value that does not read as the type asked for; CHAR values come without
    // trailing blanks; text that holds a number reads as that number, blank text as 0. With no current
    // row every field is null.
    std::optional<QString> optionalText(const QString& name) const;
    std::optional<qint64> optionalInt(const QString& name) const;
    std::optional<double> optionalDouble(const QString& name) const;
    // The same where null means nothing more than the empty text or 0.
    QString fieldText(const QString& name) const;
    qint64 fieldInt(const QString& name) const;
    double fieldDouble(const QString& name) const;
    QStringList fieldNames() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

} // namespace sorvelin::db
