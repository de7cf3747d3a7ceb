// SPDX-License-Identifier: MIT
// Turns SQL with :NAME parameters into the positional form fbclient prepares. Internal to the data layer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace sorvelin::db::detail {

struct ParsedSql {
    QByteArray positional;         // UTF-8, as prepared: each parameter a '?'
    QStringList names;             // distinct names, upper-case, in order of first use
    std::vector<qsizetype> marker; // for each '?', its index in names
};

// A colon inside a literal ('...', q'{...}'), a quoted identifier or a comment is text, not a parameter.
ParsedSql ParseSql(const QString& sql);

} // namespace sorvelin::db::detail
