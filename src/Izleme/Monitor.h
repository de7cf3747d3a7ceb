// SPDX-License-Identifier: MIT
// The monitoring the [Izleme] section switches on, in one object the entry makes and hands down: the
// not-found list and the metrics file, their periodic writes and the last write at exit. With the
// section absent it holds nothing and every call costs a null check.
#pragma once

#include "Izleme/IzlemeSettings.h"
#include "Izleme/Metrics.h"
#include "Izleme/NotFoundList.h"

#include <QTimer>

#include <memory>

namespace sorvelin::izleme {

class Monitor {
public:
    // How often the metrics file is written and the not-found list asked to flush (it writes at most
    // once a minute by itself).
    static constexpr int kTickMilliseconds = 15000;

    // Starts what settings switch on. Needs the thread's event loop for its timer (the GUI thread).
    explicit Monitor(const IzlemeSettings& settings);
    ~Monitor(); // stop()
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // After each lookup: the trimmed code, its result and the lookup's time. Safe from any thread.
    void scanned(const QString& code, Metrics::Result result, double seconds);
    // Safe from any thread.
    void setConnected(bool connected);
    void setScreenDark(bool dark);
    // The station keeps last known prices: their answers are counted as a result of their own.
    void countLastKnown();
    void reconnected();

    // The timer's work; public so an owner with a timer of its own may drive it.
    void tick();
    // Writes both files one last time (metrics with sorvelin_up 0). Runs once; later calls do nothing.
    void stop();

    NotFoundList* notFoundList() const { return notFound_.get(); }
    Metrics* metrics() const { return metrics_.get(); }

private:
    std::unique_ptr<NotFoundList> notFound_;
    std::unique_ptr<Metrics> metrics_;
    QString metricsFile_;
    QTimer timer_;
    bool stopped_ = false;
};

} // namespace sorvelin::izleme
