// SPDX-License-Identifier: MIT
#include "core/StartMarks.h"

#include <QElapsedTimer>

#include <ctime>

Q_LOGGING_CATEGORY(lcStart, "sorvelin.start", QtInfoMsg)

namespace sorvelin {

namespace {

// All of the process's threads, from its start: on a busy machine the CPU a start needs is what it waits
// for, more than the order of its steps.
double cpuMs()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

} // namespace

void MarkStart(const char* what)
{
    if (!lcStart().isDebugEnabled())
        return;
    // Started by the first mark; the connects' threads only read it.
    static const QElapsedTimer sinceFirst = [] {
        qCDebug(lcStart).noquote() << QStringLiteral("main'den önce işlemci zamanı: %1 ms").arg(cpuMs(), 0, 'f', 1);
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    qCDebug(lcStart).noquote() << QStringLiteral("+%1 ms (işlemci %2 ms) %3")
                                       .arg(static_cast<double>(sinceFirst.nsecsElapsed()) / 1e6, 0, 'f', 1)
                                       .arg(cpuMs(), 0, 'f', 1)
                                       .arg(QString::fromUtf8(what));
}

} // namespace sorvelin
