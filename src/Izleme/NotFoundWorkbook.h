// SPDX-License-Identifier: MIT
// The list of barcodes not found as an Excel workbook beside its CSV file: a double click opens it in any
// spreadsheet as four columns with the codes as text, whatever that spreadsheet's import options say.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace sorvelin::izleme {

// The list's columns, in the CSV file's header and the workbook's first row alike.
inline const QStringList kNotFoundColumns{QStringLiteral("Barkod"), QStringLiteral("Adet"),
                                          QStringLiteral("İlk görülme"), QStringLiteral("Son görülme")};

struct NotFoundRow {
    QString code;
    qint64 count = 0;
    QDateTime first; // local time, whole seconds
    QDateTime last;
};

// Replaces target, as fs::ReplaceFile does (a temporary file beside it, fsync, rename, mode 0600 less
// the umask), with one sheet: the header row (bold, frozen), then rows in their order, codes as text
// cells, counts as numbers, times as date-time cells shown as dd.mm.yyyy hh:mm:ss. Returns what failed,
// for the journal, or an empty text; target is then left as it was.
QString WriteNotFoundWorkbook(const QByteArray& target, const std::vector<NotFoundRow>& rows);

} // namespace sorvelin::izleme
