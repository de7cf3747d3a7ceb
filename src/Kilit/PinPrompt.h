// SPDX-License-Identifier: MIT
// The PIN prompt over the main window: a frameless tool window of its own, so the main window's key
// preview leaves its keys alone. It tells a scanner's burst from typing and hands a scan on.
#pragma once

#include "Kilit/PinGuard.h"

#include <QFrame>
#include <QString>
#include <QTimer>
#include <memory>
#include <thread>

class QLabel;

namespace sorvelin::kilit {

class PinPrompt : public QFrame {
    Q_OBJECT
public:
    static constexpr int kIdleTimeoutMs = 20'000;
    // A burst of this many characters, each under kScanMaxGapMs after the one before, is a scanner.
    static constexpr int kScanMinKeys = 6;
    static constexpr qint64 kScanMaxGapMs = 15;

    // stored: the value of [Ekran] ayarsifresi. The guard is shared with the prompts after this one.
    // Deletes itself when closed.
    PinPrompt(QString stored, std::shared_ptr<PinGuard> guard, QWidget* parent);

    // Shows the prompt centred on its parent's window and takes the keyboard.
    void open();
    void setIdleTimeout(int ms);
    // A typed PIN is being checked, off the window's thread: a hash at the iteration ceiling takes
    // seconds, and the window must go on answering meanwhile.
    bool checking() const { return checker_.joinable(); }

Q_SIGNALS:
    // The right PIN was entered; the prompt has closed.
    void accepted();
    // A barcode was scanned into the prompt; the prompt has closed. code holds no Enter.
    void scanned(const QString& code);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addCharacter(QChar c, qint64 at);
    void removeCharacter();
    void enter();
    void clearTyped();
    void showDots();
    void showLockOut();
    void startCheck(const QString& typed);
    void checkFinished(bool right);
    void stopCheck();

    QString stored_;
    std::shared_ptr<PinGuard> guard_;
    QLabel* dots_;
    QLabel* notice_;
    QTimer idleTimer_;
    QTimer lockOutTimer_;
    QString typed_;
    qsizetype burstStart_ = 0;
    qint64 lastKeyAt_ = 0;
    // Last, so it is stopped and joined before anything else of the prompt goes; it touches nothing of
    // the prompt but a queued call, which the prompt's going drops.
    std::jthread checker_;
};

} // namespace sorvelin::kilit
