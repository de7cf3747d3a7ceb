// SPDX-License-Identifier: MIT
// Counts the barcodes a lookup did not find into a CSV file the shop opens in a spreadsheet, so it can
// see which goods lack a record. Kept across restarts, bounded in size and age, written atomically.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace sorvelin::izleme {

class NotFoundList {
public:
    using Clock = std::function<QDateTime()>; // local time

    static constexpr int kMaxCodes = 10000;
    static constexpr int kMaxAgeDays = 90;
    static constexpr int kMaxCodeLength = 64; // UTF-16 units; a QR code must not bloat the file
    static constexpr qint64 kWriteIntervalSeconds = 60;

    // Reads file back when it exists, so counts go on across restarts. A damaged file is moved aside to
    // file + ".bozuk" (nothing is lost), logged, and the list starts empty. The first flush() writes no
    // sooner than a minute after construction. Without a clock, the wall clock.
    explicit NotFoundList(QString file, Clock clock = {});
    ~NotFoundList() = default;
    NotFoundList(const NotFoundList&) = delete;
    NotFoundList& operator=(const NotFoundList&) = delete;

    // Counts one scan of a code that was not found. Safe from any thread.
    void record(const QString& code);
    // From the owner's timer: writes when something changed and a minute has passed since the last write.
    void flush();
    // At exit: writes now when something changed.
    void flushNow();

    QString file() const { return file_; }

    // The stored form of a scanned code: trimmed like the lookup's buffer, control characters shown as
    // their visible symbols (U+2400...), cut at kMaxCodeLength without splitting a character.
    static QString StoredCode(const QString& scanned);
    // A code as one CSV field that a spreadsheet shows and never runs: a leading = + - @ tab CR or
    // apostrophe gets an apostrophe before it; a field holding ; " or a line break is quoted.
    static QString CsvField(const QString& code);

private:
    struct Entry {
        qint64 count = 0;
        QDateTime first;
        QDateTime last;
        quint64 touched = 0; // order of the last record(), to tell apart scans within one second
    };

    QDateTime now() const;
    void load();
    void dropExpired(const QDateTime& now);
    void dropOldest();
    QByteArray csvLocked() const;
    void write(bool force);

    const QString file_;
    const Clock clock_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_; // one write at a time, so an older snapshot never lands last
    QHash<QString, Entry> entries_;
    quint64 touchCounter_ = 0;
    bool dirty_ = false;
    QDateTime lastWrite_;
    int lastError_ = 0; // errno of the last failed write, so a failing disk is logged once, not every minute
};

} // namespace sorvelin::izleme
