// SPDX-License-Identifier: MIT
// What this station last read of each product, kept in a file of its state folder, so that a scan the
// server cannot answer may show it, marked as such ([Sorvelin] cevrimdisi). It keeps the stored record
// the view is made from, so the view is made by the same rules as a live answer, and the headings it was
// read under, for a station that has not reached its server since it started.
#pragma once

#include "core/Headings.h"
#include "core/ProductView.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace sorvelin {

// The store's file in the station's state folder.
inline const QString kLastKnownFileName = QStringLiteral("son-bilinen-fiyatlar.jsonl");

// The line under a last known price: "Son bilinen fiyat · 14:32" for a reading of today, "Son bilinen
// fiyat · 12.03.2025 14:32" for an older one, in local time.
QString LastKnownLine(const QDateTime& readAt, const QDateTime& now);

// The bounds of the store; the oldest readings go first when either is reached.
struct LastKnownLimits {
    qsizetype entries = 2000;
    qint64 bytes = 2 * 1024 * 1024; // the file's size
};

class LastKnownPrices {
public:
    struct Entry {
        ProductRecord record;
        QDateTime readAt; // UTC
    };

    using Limits = LastKnownLimits;

    // A change is written this long after it, not at once: the scans of a busy hour make one write
    // every few seconds instead of one each.
    static constexpr std::chrono::milliseconds kWriteDelay{5000};
    // A reading stamped later than this past the clock's now is not trusted: the clock was set back,
    // and its age cannot be told.
    static constexpr std::chrono::seconds kFutureSlack{60};

    // The clock gives the time now (any time zone); empty: the system's.
    using Clock = std::function<QDateTime()>;

    // Reads file, when there is one: a file that cannot be read, or was damaged, is dropped with one
    // journal line and the store starts empty. Readings older than keep are never shown.
    LastKnownPrices(QString file, std::chrono::hours keep, Clock clock = {}, Limits limits = {});
    // Writes what is not written yet, and waits for it.
    ~LastKnownPrices();
    LastKnownPrices(const LastKnownPrices&) = delete;
    LastKnownPrices& operator=(const LastKnownPrices&) = delete;

    // The server's answer for code (as asked of it): its record replaces what was kept, and "not found"
    // takes the entry away.
    void answered(const QString& code, const std::optional<ProductRecord>& record);
    // What was read of code within the hours; nothing when it was not, or is too old.
    std::optional<Entry> find(const QString& code) const;

    // The headings the records are shown under: the station's, as last loaded.
    void setHeadings(const TFiyatBasGos& headings);
    const std::optional<TFiyatBasGos>& headings() const { return headings_; }

    // Writes the store now, off this thread, and returns once it is written or failed: true when it is.
    bool writeNow();

    const QString& file() const { return file_; }
    std::chrono::hours keep() const { return keep_; }
    qsizetype size() const { return entries_.size(); }
    // The size the file has once written.
    qint64 fileSize() const;
    QTimer& writeTimer() { return writeTimer_; }

    // The file's contents for the store as it is (what a write puts there); for tests and the benchmark.
    QByteArray contents() const;

private:
    struct Kept {
        Entry entry;
        QByteArray line;    // as the file holds it
        quint64 order = 0;  // of readings of the same moment, the one kept first goes first
    };

    void read();
    QString readFile();
    QDateTime now() const;
    bool fresh(const QDateTime& readAt, const QDateTime& now) const;
    void prune();
    void keepWithinLimits();
    void changed();
    // What a write takes: a copy of the entries that shares their data until this thread changes them.
    struct Snapshot {
        QByteArray headingsLine;
        QHash<QString, Kept> entries;
        qint64 bytes = 0;
    };
    Snapshot snapshot() const;
    static QByteArray body(const Snapshot& snapshot);
    void post();
    void writeLoop(std::stop_token stop);

    const QString file_;
    const std::chrono::hours keep_;
    const Clock clock_;
    const Limits limits_;
    QHash<QString, Kept> entries_;
    qint64 entryBytes_ = 0;
    quint64 order_ = 0;
    std::optional<TFiyatBasGos> headings_;
    QByteArray headingsLine_;
    QTimer writeTimer_;

    // The writer's side: the newest snapshot to write, and how far the writes have come.
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable_any idle_;
    std::optional<Snapshot> pending_;
    quint64 posted_ = 0;
    quint64 written_ = 0;
    bool lastWriteOk_ = true;
    QString lastProblem_;
    std::jthread writer_;
};

} // namespace sorvelin
