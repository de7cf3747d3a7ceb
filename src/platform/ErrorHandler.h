// SPDX-License-Identifier: MIT
// The default error handler and the plain message box, behind one seam that tests replace.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace sorvelin {

// Shows text in a plain message box: the text, one OK button, no icon, modal.
void ShowMessage(const QString& text);

// Closes the message box ShowMessage has up, if any, as if OK had been pressed: a message about a
// state that has since mended itself closes by itself.
void DismissMessage();

// Closes every modal window with a loop of its own (message boxes, dialogs) as if cancelled, so that a
// station told to stop is not held by one waiting for someone.
void EndModalWindows();

// Tests replace the message box with a recorder; an empty function restores the box.
using MessageSink = std::function<void(const QString&)>;
void SetMessageSink(MessageSink sink);

// Shows the text of the error in flight (call from a catch block).
void HandleCurrentException() noexcept;

// Runs f; an error escaping it is shown by the default handler and goes no further.
template <typename F>
void Guarded(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
        HandleCurrentException();
    }
}

// An application that never lets an exception unwind through Qt: an error escaping any event
// handler, show handler or timer tick is shown in a message box and the event loop goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace sorvelin
