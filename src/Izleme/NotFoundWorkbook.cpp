// SPDX-License-Identifier: MIT
#include "Izleme/NotFoundWorkbook.h"

#include "platform/AtomicFile.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sorvelin::izleme {

namespace {

const char kSheetName[] = "Bulunamayanlar";
// Excel's letters for the station's dd.mm.yyyy hh:nn:ss: mm after hh is the minutes.
const char kDateFormat[] = "dd.mm.yyyy hh:mm:ss";
constexpr double kDateWidth = 21; // the 19 characters of a time, and a margin
constexpr double kMargin = 2;

// XML, and so a workbook, has no place for U+FFFE and U+FFFF; a stored code holds no other character
// XML refuses.
QByteArray cellText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            c = QChar::ReplacementCharacter;
    }
    return out.toUtf8();
}

lxw_datetime excelTime(const QDateTime& value)
{
    const QDate day = value.date();
    const QTime time = value.time();
    return lxw_datetime{day.year(),  day.month(),   day.day(),
                        time.hour(), time.minute(), static_cast<double>(time.second())};
}

// Writes the sheet into the workbook; the first error the library reports, or LXW_NO_ERROR.
lxw_error fillSheet(lxw_workbook* book, const std::vector<NotFoundRow>& rows)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, kSheetName);
    lxw_format* bold = workbook_add_format(book);
    lxw_format* date = workbook_add_format(book);
    if (sheet == nullptr || bold == nullptr || date == nullptr)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    format_set_bold(bold);
    format_set_num_format(date, kDateFormat);

    // Widths that show every value whole, set before the first row as the streaming mode needs.
    qsizetype codeWidth = kNotFoundColumns[0].size();
    qsizetype countWidth = kNotFoundColumns[1].size();
    for (const NotFoundRow& row : rows) {
        codeWidth = std::max(codeWidth, row.code.size());
        countWidth = std::max(countWidth, QString::number(row.count).size());
    }
    lxw_error error = LXW_NO_ERROR;
    auto check = [&error](lxw_error step) {
        if (error == LXW_NO_ERROR)
            error = step;
    };
    check(worksheet_set_column(sheet, 0, 0, static_cast<double>(codeWidth) + kMargin, nullptr));
    check(worksheet_set_column(sheet, 1, 1, static_cast<double>(countWidth) + kMargin, nullptr));
    check(worksheet_set_column(sheet, 2, 3, kDateWidth, nullptr));
    worksheet_freeze_panes(sheet, 1, 0);

    for (qsizetype column = 0; column < kNotFoundColumns.size(); ++column) {
        check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                     kNotFoundColumns[column].toUtf8().constData(), bold));
    }
    lxw_row_t at = 1;
    for (const NotFoundRow& row : rows) {
        // A string cell, never a number: leading zeros stay, nothing is read as a formula.
        check(worksheet_write_string(sheet, at, 0, cellText(row.code).constData(), nullptr));
        check(worksheet_write_number(sheet, at, 1, static_cast<double>(row.count), nullptr));
        lxw_datetime first = excelTime(row.first);
        lxw_datetime last = excelTime(row.last);
        check(worksheet_write_datetime(sheet, at, 2, &first, date));
        check(worksheet_write_datetime(sheet, at, 3, &last, date));
        ++at;
    }
    return error;
}

} // namespace

QString WriteNotFoundWorkbook(const QByteArray& target, const std::vector<NotFoundRow>& rows)
{
    QString libraryFault;
    QByteArray folder = fs::FolderOf(target);
    const int error = fs::ReplaceFileBy(
        target,
        [&](int fd) {
            // The library opens the file by name; this name is the temporary file already open, so no
            // other file can be put in its place in between.
            const QByteArray name = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
            lxw_workbook_options options{};
            // Streaming: each row goes to a temporary file as it is written (beside the list, removed as
            // soon as it is made), and the codes are stored in the sheet itself.
            options.constant_memory = LXW_TRUE;
            options.tmpdir = folder.data();
            lxw_workbook* book = workbook_new_opt(name.constData(), &options);
            if (book == nullptr)
                return ENOMEM;
            const lxw_error filled = fillSheet(book, rows);
            errno = 0;
            // Closing writes the file, and frees the workbook whatever happened before.
            const lxw_error closed = workbook_close(book);
            const int closeErrno = errno;
            const lxw_error failed = filled != LXW_NO_ERROR ? filled : closed;
            if (failed == LXW_NO_ERROR)
                return 0;
            libraryFault = QString::fromUtf8(lxw_strerror(failed));
            if (closed != LXW_NO_ERROR && closeErrno != 0) {
                libraryFault +=
                    QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(closeErrno)));
                return closeErrno;
            }
            return EIO;
        },
        0600);
    if (error == 0)
        return {};
    if (!libraryFault.isEmpty())
        return libraryFault;
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace sorvelin::izleme
