// SPDX-License-Identifier: MIT
#include "Izleme/Monitor.h"

#include "Izleme/IzlemeSettings.h"
#include "Izleme/Journal.h"

namespace sorvelin::izleme {

// Passes the station's events on to two optional recorders, a not-found list and a metrics file,
// each created here only if the settings ask for it. Event calls update the recorders that exist
// and do nothing for the others. A timer then saves both at intervals, and stop() saves them a
// last time and ends the ticking. The null pointers are thus the on/off switches, and stopped_
// makes the end happen once.
Monitor::Monitor(const IzlemeSettings& settings) : metricsFile_(settings.metricsFile)
{
    if (settings.notFoundList) {
        notFound_ = std::make_unique<NotFoundList>(StateFolder() + u'/' + kNotFoundFileName);
        qCInfo(lcIzleme).noquote() << QStringLiteral("Bulunamayan barkodlar şuraya sayılıyor: %1")
                                          .arg(notFound_->file());
    }
    if (!metricsFile_.isEmpty()) {
        metrics_ = std::make_unique<Metrics>(settings.stationName);
        // A refused path gets the refusal alone (from writeTo), not a line saying it is written to.
        if (MetricsTargetProblem(metricsFile_).isEmpty())
            qCInfo(lcIzleme).noquote() << QStringLiteral("Metrikler şuraya yazılıyor: %1").arg(metricsFile_);
        // Written at once, so the file is current before the first tick and a bad path is logged
        // at start.
        metrics_->writeTo(metricsFile_);
    }
    // With both parts off no timer runs. When one does, its ticks need a running event loop in
    // this thread.
    if (notFound_ || metrics_) {
        timer_.setInterval(kTickMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
}

Monitor::~Monitor()
{
    // Covers an owner that never called stop(); after an explicit stop() this does nothing.
    stop();
}

void Monitor::scanned(const QString& code, Metrics::Result result, double seconds)
{
    // Other results, errors included, do not reach the list, but metrics count them all.
    if (notFound_ && result == Metrics::Result::NotFound)
        notFound_->record(code);
    if (metrics_)
        metrics_->scan(result, seconds);
}

void Monitor::setConnected(bool connected)
{
    if (metrics_)
        metrics_->setConnected(connected);
}

void Monitor::setScreenDark(bool dark)
{
    if (metrics_)
        metrics_->setScreenDark(dark);
}

void Monitor::countLastKnown()
{
    if (metrics_)
        metrics_->countLastKnown();
}

void Monitor::reconnected()
{
    if (metrics_)
        metrics_->reconnected();
}

void Monitor::tick()
{
    if (stopped_)
        return;
    if (notFound_)
        notFound_->flush();
    if (metrics_)
        metrics_->writeTo(metricsFile_);
}

void Monitor::stop()
{
    if (stopped_)
        return;
    // Set before the final saves, so a tick or a second stop() from here on returns at once and
    // cannot repeat them.
    stopped_ = true;
    timer_.stop();
    if (notFound_)
        notFound_->flushNow();
    if (metrics_) {
        // Has to precede the write, or the last file would still say sorvelin_up 1.
        metrics_->setStopped();
        metrics_->writeTo(metricsFile_);
    }
}

} // namespace sorvelin::izleme
