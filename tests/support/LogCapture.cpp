// SPDX-License-Identifier: MIT
#include "support/LogCapture.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace sorvelin::test {
namespace {

// One lock for the capture in place and every capture's lines: the handler runs on the thread that logs,
// and a healer's thread may still log while a capture goes away.
QMutex mutex;
LogCapture* current = nullptr;

// QtMsgType's values are not in order of severity (info came last).
int severity(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 4;
}

} // namespace

LogCapture::LogCapture(QtMsgType least) : least_(severity(least))
{
    {
        const QMutexLocker lock(&mutex);
        outer_ = current;
        current = this;
    }
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    const QMutexLocker lock(&mutex);
    current = outer_;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const QMutexLocker lock(&mutex);
    if (current != nullptr && severity(type) >= current->least_)
        current->lines_ << text;
}

QStringList LogCapture::lines() const
{
    const QMutexLocker lock(&mutex);
    return lines_;
}

QString LogCapture::text() const
{
    return lines().join(u'\n');
}

qsizetype LogCapture::count(const QString& part) const
{
    const QStringList all = lines();
    return std::count_if(all.cbegin(), all.cend(), [&](const QString& line) { return line.contains(part); });
}

void LogCapture::clear()
{
    const QMutexLocker lock(&mutex);
    lines_.clear();
}

} // namespace sorvelin::test
