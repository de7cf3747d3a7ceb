// SPDX-License-Identifier: MIT
// The station's counters in the Prometheus text format, written to a file the node exporter's textfile
// collector serves. Safe from any thread: the lookup may run on a worker.
#pragma once

#include "core/ScanService.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <mutex>
#include <optional>

namespace sorvelin::izleme {

class Metrics {
public:
    using Result = ScanResult;

    // Upper bounds of the lookup-time buckets, in seconds; +Inf follows.
    static constexpr std::array<double, 13> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,    0.25,  0.5,    1,     2.5,   5};

    // station becomes the istasyon label of every series; version defaults to the build's.
    explicit Metrics(QString station, QString version = {});

    // One scan and how long its lookup took (a negative or non-finite time counts as 0).
    void scan(Result result, double seconds);
    void setConnected(bool connected);
    // Whether the screen is dark now; a station without dark hours never says, and writes no such line.
    void setScreenDark(bool dark);
    // Scans answered from the last known price are a result of their own, written only by a station that
    // keeps last known prices ([Sorvelin] cevrimdisi) and says so.
    void countLastKnown();
    // A lost connection was opened again (not the first connect).
    void reconnected();
    // At a clean exit, before the last write: sorvelin_up 0, so a stopped station is told from a stale file.
    void setStopped();

    QByteArray text() const;
    // Replaces path atomically (mode 0644 less the umask, so the exporter can read it), unless
    // MetricsTargetProblem refuses the path: then nothing is written. A refusal or failure is logged
    // once per reason and returns false; the next write tries again.
    bool writeTo(const QString& path);

    // A label value as the format wants it: backslash, double quote and line feed escaped.
    static QString EscapeLabelValue(const QString& value);

private:
    const QString station_;
    const QString version_;
    const double startTime_;
    mutable std::mutex mutex_;
    bool up_ = true;
    bool connected_ = false;
    std::optional<bool> screenDark_;
    std::array<quint64, 4> scans_{}; // by Result
    bool lastKnownCounted_ = false;
    std::array<quint64, kBuckets.size() + 1> buckets_{}; // per bucket, not cumulative; last is +Inf
    double durationSum_ = 0;
    quint64 reconnects_ = 0;
    QString lastProblem_; // the reason last logged; empty after a write that succeeded
};

} // namespace sorvelin::izleme
