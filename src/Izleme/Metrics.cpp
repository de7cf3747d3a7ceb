// SPDX-License-Identifier: MIT
#include "Izleme/Metrics.h"

#include "Izleme/IzlemeSettings.h"
#include "Izleme/Journal.h"
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace sorvelin::izleme {

namespace {

// Shortest text that reads back as the same double, as the format's Go parser expects it.
QByteArray number(double value)
{
    // The shortest form of a double needs far fewer than 64 characters, so the result's error code
    // is not checked. to_chars ignores the locale, keeping the decimal point a point, and writes
    // no terminating zero, hence the length from ptr.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// The le labels as Go's client libraries write the same bounds, so series from other exporters line up.
constexpr const char* kBucketLabels[] = {"0.0005", "0.001", "0.0025", "0.005", "0.01", "0.025", "0.05",
                                         "0.1",    "0.25",  "0.5",    "1",     "2.5",   "5",     "+Inf"};
// Labels and bounds are paired by index in text(). This checks the count alone, so a changed bound
// needs its label changed by hand in the same position.
static_assert(std::size(kBucketLabels) == Metrics::kBuckets.size() + 1);

// Must be called once per metric name, before its samples, as the text format expects. The help
// text goes out unescaped and so must hold no backslash or line feed.
void family(QByteArray& out, const char* name, const char* type, const char* help)
{
    out += QByteArray("# HELP ") + name + ' ' + help + '\n';
    out += QByteArray("# TYPE ") + name + ' ' + type + '\n';
}

} // namespace

// startTime_ is in seconds with a fraction: 1500 ms since the epoch is stored as 1.5. Station,
// version and start time are const, so they can be read without the lock.
Metrics::Metrics(QString station, QString version)
    : station_(std::move(station)),
      version_(version.isEmpty() ? QStringLiteral(SORVELIN_VERSION) : std::move(version)),
      startTime_(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0)
{
}

// A single pass over the input, so the backslashes it adds are not escaped again: a"b\c becomes
// a\"b\\c.
QString Metrics::EscapeLabelValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

void Metrics::scan(Result result, double seconds)
{
    // One NaN or infinity would spoil durationSum_ for the rest of the run, and a negative time
    // would make a total that should only grow go down.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Finds the first bound not below the time, as "le" includes its bound: 0.003 and exactly
    // 0.005 both land in index 3 (0.005). Anything over 5 runs off the end to index 13, the +Inf
    // slot.
    std::size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket])
        ++bucket;
    const std::lock_guard lock(mutex_);
    // The enum value is the index, so the order of Result must match kResults in text() and its
    // values must stay below 4.
    ++scans_[static_cast<std::size_t>(result)];
    ++buckets_[bucket];
    durationSum_ += seconds;
}

void Metrics::setConnected(bool connected)
{
    const std::lock_guard lock(mutex_);
    connected_ = connected;
}

void Metrics::setScreenDark(bool dark)
{
    // The first call gives the optional a value, and from then on text() writes the series, for
    // false as well as true.
    const std::lock_guard lock(mutex_);
    screenDark_ = dark;
}

void Metrics::countLastKnown()
{
    // There is no way back: once set, the last_known line stays in the output, even while its
    // count is 0.
    const std::lock_guard lock(mutex_);
    lastKnownCounted_ = true;
}

void Metrics::reconnected()
{
    const std::lock_guard lock(mutex_);
    ++reconnects_;
}

void Metrics::setStopped()
{
    const std::lock_guard lock(mutex_);
    up_ = false;
}

QByteArray Metrics::text() const
{
    const QByteArray station = "istasyon=\"" + EscapeLabelValue(station_).toUtf8() + '"';
    const QByteArray labels = '{' + station + '}';
    // Adds one label in front of the station: le="0.1" gives {le="0.1",istasyon="..."}.
    auto withLabel = [&](const QByteArray& label) { return '{' + label + ',' + station + '}'; };

    // Held to the end, so the numbers in one output belong together: a scan is in the result
    // count, the histogram and the sum, or in none of them.
    const std::lock_guard lock(mutex_);
    QByteArray out;
    family(out, "sorvelin_up", "gauge", "1 while the station runs, 0 after a clean exit.");
    out += "sorvelin_up" + labels + ' ' + (up_ ? '1' : '0') + '\n';

    family(out, "sorvelin_connected", "gauge", "1 while the database connection is open.");
    out += "sorvelin_connected" + labels + ' ' + (connected_ ? '1' : '0') + '\n';

    if (screenDark_) {
        family(out, "sorvelin_screen_dark", "gauge", "1 while the screen is dark in its dark hours.");
        out += "sorvelin_screen_dark" + labels + ' ' + (*screenDark_ ? '1' : '0') + '\n';
    }

    family(out, "sorvelin_scans_total", "counter", "Scanned barcodes by lookup result.");
    static const char* const kResults[] = {"found", "not_found", "error", "last_known"};
    static_assert(std::size(kResults) == std::tuple_size_v<decltype(scans_)>);
    // Dropping the last element hides last_known, so that result has to stay last in both the enum
    // and kResults.
    const std::size_t results = lastKnownCounted_ ? scans_.size() : scans_.size() - 1;
    for (std::size_t i = 0; i < results; ++i) {
        out += "sorvelin_scans_total" + withLabel(QByteArray("result=\"") + kResults[i] + '"') + ' ' +
               QByteArray::number(scans_[i]) + '\n';
    }

    family(out, "sorvelin_lookup_duration_seconds", "histogram", "Time a barcode lookup took.");
    // The format wants each bucket to include the smaller ones: stored counts 2, 0, 1 are written
    // as 2, 2, 3. After the loop the total equals the +Inf bucket and serves as _count.
    quint64 cumulative = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        cumulative += buckets_[i];
        out += "sorvelin_lookup_duration_seconds_bucket" +
               withLabel(QByteArray("le=\"") + kBucketLabels[i] + '"') + ' ' +
               QByteArray::number(cumulative) + '\n';
    }
    out += "sorvelin_lookup_duration_seconds_sum" + labels + ' ' + number(durationSum_) + '\n';
    out += "sorvelin_lookup_duration_seconds_count" + labels + ' ' + QByteArray::number(cumulative) + '\n';

    family(out, "sorvelin_reconnects_total", "counter", "Database connections opened again after a loss.");
    out += "sorvelin_reconnects_total" + labels + ' ' + QByteArray::number(reconnects_) + '\n';

    family(out, "sorvelin_start_time_seconds", "gauge", "Start time of the station, seconds since the Unix epoch.");
    out += "sorvelin_start_time_seconds" + labels + ' ' + number(startTime_) + '\n';

    family(out, "sorvelin_build_info", "gauge", "The station's version.");
    out += "sorvelin_build_info" + withLabel("version=\"" + EscapeLabelValue(version_).toUtf8() + '"') + " 1\n";
    return out;
}

bool Metrics::writeTo(const QString& path)
{
    // Checked on each write, not just at start, because what lies at the path can change while the
    // station runs.
    QString problem = MetricsTargetProblem(path);
    if (problem.isEmpty()) {
        // text() takes mutex_ itself, and a std::mutex cannot be locked twice by one thread, so
        // this must stay ahead of the lock below. It also keeps slow disk work from holding up
        // scan(). A non-zero result is treated as an errno.
        if (const int error = fs::ReplaceFile(QFile::encodeName(path), text(), 0644))
            problem = QStringLiteral("Metrik dosyası yazılamadı: %1 (%2)")
                          .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    } else {
        problem = QStringLiteral("Metrikler yazılmıyor. ") + problem;
    }
    // Logs changes, not states: for the outcomes A, A, B, success, success it warns about A once
    // and B once, then reports once that writing works again.
    const std::lock_guard lock(mutex_);
    if (!problem.isEmpty() && problem != lastProblem_)
        qCWarning(lcIzleme).noquote() << problem;
    else if (problem.isEmpty() && !lastProblem_.isEmpty())
        qCInfo(lcIzleme).noquote() << QStringLiteral("Metrik dosyası yeniden yazılabiliyor: %1").arg(path);
    lastProblem_ = problem;
    return problem.isEmpty();
}

} // namespace sorvelin::izleme
