// SPDX-License-Identifier: MIT
// Counts the barcodes a lookup did not find into a CSV file the shop opens in a spreadsheet, so it can
// see which goods lack a record, with an Excel workbook of the same rows beside it that opens right by a
// double click. Kept across restarts, bounded in size and age, written atomically.
// Stations sharing one state folder share the file: each write adds this station's new counts to what
// the file holds by then, under a lock, so no station's counts are lost.
#pragma once

#include "Izleme/NotFoundWorkbook.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace sorvelin::izleme {

class NotFoundList {
public:
    using Clock = std::function<QDateTime()>; // local time

    static constexpr int kMaxCodes = 10000;
    static constexpr int kMaxAgeDays = 90;
    static constexpr int kMaxCodeLength = 64; // UTF-16 units; a QR code must not bloat the file
    static constexpr qint64 kWriteIntervalSeconds = 60;
    // How long a write waits for another station's write to finish. The timer's write then tries again
    // at the next minute; the write at exit goes ahead without the lock rather than lose the counts.
    static constexpr int kLockWaitMilliseconds = 2000;

    // Reads file back when it exists, so counts go on across restarts. A damaged file is moved aside to
    // file + ".bozuk" (nothing is lost), logged, and the list starts empty. The first flush() writes no
    // sooner than a minute after construction; it also writes the workbook alone when that is missing or
    // older than the file. Without a clock, the wall clock.
    explicit NotFoundList(QString file, Clock clock = {});
    ~NotFoundList() = default;
    NotFoundList(const NotFoundList&) = delete;
    NotFoundList& operator=(const NotFoundList&) = delete;

    // Counts one scan of a code that was not found. Safe from any thread.
    void record(const QString& code);
    // From the owner's timer: writes when something changed and a minute has passed since the last write.
    // Each write of the file also replaces the workbook with the same rows; a workbook that could not be
    // written is tried again at the next flush, alone, while the file stays the list's truth.
    void flush();
    // At exit: writes now when something changed.
    void flushNow();

    QString file() const { return file_; }
    // The workbook beside the file: its name with .xlsx for .csv.
    QString workbookFile() const { return workbookFile_; }
    // The file the writers of one list lock (flock) while they read, merge and replace the list. It stays
    // in place, empty: removing it would let two writers hold locks on two different files.
    QString lockFile() const;

    // The stored form of a scanned code: trimmed like the lookup's buffer, control characters shown as
    // their visible symbols (U+2400...), cut at kMaxCodeLength without splitting a character.
    static QString StoredCode(const QString& scanned);
    // A code as one CSV field that a spreadsheet shows as text and never runs: the text formula ="code"
    // (quotes in the code doubled), quoted as a whole when it holds ; or a line break.
    static QString CsvField(const QString& code);
    // The code a field of the file holds: a text formula, or the older form, where a leading apostrophe
    // stood before a code a spreadsheet would have run.
    static QString CodeFromField(const QString& field);

private:
    struct Entry {
        qint64 count = 0;
        QDateTime first;
        QDateTime last;
        quint64 touched = 0; // order of the last record(), to tell apart scans within one second
    };

    using Entries = QHash<QString, Entry>;
    enum class FileState { Missing, Unreadable, Damaged, Read };

    QDateTime now() const;
    void load();
    // Reads the file as it is on disk now into into; why says what was wrong when it is not Read.
    FileState readFile(Entries& into, QString& why) const;
    // Moves a damaged file to file + ".bozuk" and logs why and what happens then.
    void setAside(const QString& why, const QString& then) const;
    void dropExpired(const QDateTime& now);
    static bool dropExpired(Entries& entries, const QDateTime& now);
    // Drops the least recently seen codes beyond kMaxCodes; returns the codes dropped.
    static QStringList trimToLimit(Entries& entries);
    // The rows as the file and the workbook list them: the most recently seen first.
    static std::vector<NotFoundRow> sortedRows(const Entries& entries);
    static QByteArray csv(const std::vector<NotFoundRow>& rows);
    // Replaces the workbook with rows; logs a failure once, until a write succeeds again.
    void writeWorkbook(const std::vector<NotFoundRow>& rows);
    // Adds delta's scans to code's entry, which then counts as touched at touched.
    static void addScans(Entries& entries, const QString& code, const Entry& delta, quint64 touched);
    // The codes in the order they were last touched.
    static QStringList byTouch(const Entries& entries);
    // Whether a write is due: something changed or the workbook is behind, and, unless forced, a minute
    // has passed since the last write. Drops expired codes first, as age alone changes the list.
    bool due(bool force);
    // The timer's write when another writer holds the lock: it leaves the counts pending for the next
    // flush, and logs that once.
    void waitTurn();
    // Whether a pass for the workbook alone finds no file as read to follow.
    bool nothingToFollow(FileState state) const;
    // What one write takes from the list at once: the scans it sends, the list merged with the file as
    // read, and the rows the file and the workbook get.
    struct Snapshot;
    // Takes it, and counts the list as written as of now; a write that then fails marks it dirty again.
    Snapshot snapshot(Entries onDisk, FileState state);
    // After the file's write: logs a failure or a lockless write once, and on success keeps pending only
    // what was counted meanwhile.
    void settle(Snapshot& taken, FileState state, int error, int lockError);
    // These two under mutex_, after a write that reached the file. Takes what it sent off pending_.
    void keepUnsent(const Entries& sent);
    // Makes the merged list, as the file now holds it, this station's own, with what is pending on top.
    void adopt(Entries merged, quint64 mergedCounter);
    void write(bool force);

    const QString file_;
    const QString workbookFile_;
    const Clock clock_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_; // one write at a time, so an older snapshot never lands last
    Entries entries_;
    // What record() counted since the last write that reached the file: the part a write adds to the
    // file's own counts. Its codes are always also in entries_.
    Entries pending_;
    quint64 touchCounter_ = 0;
    bool dirty_ = false;
    QDateTime lastWrite_;
    int lastError_ = 0; // errno of the last failed write, so a failing disk is logged once, not every minute
    int lastLockError_ = 0; // the same for the lock
    // The workbook does not hold what the file holds (it could not be written, or is missing or older):
    // flush() writes it even when nothing changed. Both only under writeMutex_.
    bool workbookBehind_ = false;
    QString lastWorkbookFault_; // the failure last logged, so it is logged once
};

} // namespace sorvelin::izleme
