// SPDX-License-Identifier: MIT
#include "platform/SqlParameters.h"

namespace sorvelin::db::detail {

namespace {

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
        if (j + 1 < n && sql[j + 1] == quote) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

// Index just past Firebird's q'<delim>...<delim>' literal starting at i.
qsizetype skipQString(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i + 2 >= n)
        return n;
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

} // namespace

ParsedSql ParseSql(const QString& sql)
{
    ParsedSql parsed;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        qsizetype end = i + 1;
        if (c == u'\'' || c == u'"') {
            end = skipQuoted(sql, i);
        } else if ((c == u'q' || c == u'Q') && next == u'\'' && (i == 0 || !isNameChar(sql[i - 1]))) {
            end = skipQString(sql, i);
        } else if (c == u'-' && next == u'-') {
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
            qsizetype index = parsed.names.indexOf(name);
            if (index < 0) {
                index = parsed.names.size();
                parsed.names.append(name);
            }
            parsed.marker.push_back(index);
            out += u'?';
            i = end;
            continue;
        }
        out += QStringView(sql).mid(i, end - i);
        i = end;
    }
    parsed.positional = out.toUtf8();
    return parsed;
}

} // namespace sorvelin::db::detail
