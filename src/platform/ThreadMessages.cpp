// SPDX-License-Identifier: MIT
#include "platform/ThreadMessages.h"

#include <QtGlobal>

#include <atomic>

namespace sorvelin {

namespace {

thread_local QStringList* tlMessages = nullptr;
std::atomic<QtMessageHandler> passOn{nullptr};

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (tlMessages) {
        tlMessages->append(message);
        return;
    }
    // Qt hands back its default handler where none was installed, so there is always one.
    if (const QtMessageHandler next = passOn.load())
        next(type, context, message);
}

} // namespace

void ThreadMessages::Install()
{
    const QtMessageHandler previous = qInstallMessageHandler(filter);
    if (previous != filter)
        passOn.store(previous);
}

ThreadMessages::ThreadMessages() : outer_(tlMessages)
{
    tlMessages = &messages_;
}

ThreadMessages::~ThreadMessages()
{
    tlMessages = outer_;
}

} // namespace sorvelin
