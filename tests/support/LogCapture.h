// SPDX-License-Identifier: MIT
// The journal's lines caught for a test instead of printed, so it can see what was reported and what not.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace sorvelin::test {

// Catches the lines logged at least as severe as `least` while it lives (debug < info < warning <
// critical < fatal) and puts the handler before it back after. Lines may come from any thread, also while
// it goes away.
class LogCapture {
public:
    explicit LogCapture(QtMsgType least = QtDebugMsg);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The lines, one a line: what a failed check prints.
    QString text() const;
    // How many lines contain part.
    qsizetype count(const QString& part) const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    const int least_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
    LogCapture* outer_ = nullptr;
};

} // namespace sorvelin::test
