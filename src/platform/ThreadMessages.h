// SPDX-License-Identifier: MIT
// The Qt messages of one thread, caught instead of logged while a ThreadMessages lives on it. An image
// decoder complains of a damaged file at every read; its reader catches the words, decides, and writes
// one journal line of its own.
#pragma once

#include <QStringList>

namespace sorvelin {

class ThreadMessages {
public:
    // Puts the catching filter in front of the message handler in place now (the journal's, a test's);
    // messages of threads that catch none pass on to it. Call it after that handler is installed.
    static void Install();

    ThreadMessages();
    ~ThreadMessages();
    ThreadMessages(const ThreadMessages&) = delete;
    ThreadMessages& operator=(const ThreadMessages&) = delete;

    const QStringList& messages() const { return messages_; }

private:
    QStringList messages_;
    QStringList* outer_;
};

} // namespace sorvelin
