// SPDX-License-Identifier: MIT
// The way from Ctrl+Alt+A to the settings: at once without a PIN, through the PIN prompt with one.
// It sits beside the main window: the window asks, the gate decides.
#pragma once

#include "Kilit/PinGuard.h"
#include "Kilit/PinPrompt.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace sorvelin::kilit {

class SettingsGate : public QObject {
    Q_OBJECT
public:
    // openSettings shows the settings dialog over window; window outlives the gate.
    SettingsGate(QWidget& window, std::function<void()> openSettings, QObject* parent = nullptr);
    ~SettingsGate() override;

    // A PIN guards the settings, or the stored value cannot be read (which gives no access either).
    static bool Locked();

    // The prompt while it is up.
    PinPrompt* prompt() const { return prompt_; }

public Q_SLOTS:
    // Read anew each time: a PIN set or cleared in the dialog counts at once.
    void request();

Q_SIGNALS:
    // A barcode was scanned into the prompt, which has closed; code holds no Enter.
    void scanned(const QString& code);

private:
    QWidget& window_;
    std::function<void()> openSettings_;
    // One guard for the whole run, so closing a prompt buys no new tries.
    std::shared_ptr<PinGuard> guard_;
    QPointer<PinPrompt> prompt_;
};

} // namespace sorvelin::kilit
