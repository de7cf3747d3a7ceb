// SPDX-License-Identifier: MIT
#include "Kilit/SettingsGate.h"

#include "Izleme/IzlemeSettings.h"
#include "Kilit/PinHash.h"
#include "Kilit/PinPrompt.h"
#include "platform/ErrorHandler.h"

#include <QApplication>
#include <QWidget>

#include <exception>
#include <utility>

namespace sorvelin::kilit {

SettingsGate::SettingsGate(QWidget& window, std::function<void()> openSettings, QObject* parent)
    : QObject(parent), window_(window), openSettings_(std::move(openSettings))
{
}

SettingsGate::~SettingsGate()
{
    // Its going reaches back into the window, which must still be whole then.
    delete prompt_.data();
}

bool SettingsGate::Locked()
{
    try {
        return StoredPinState(ReadSettingsPinHash()) != PinState::NoPin;
    } catch (const std::exception&) {
        return true; // a file that cannot be read gives no access
    }
}

void SettingsGate::request()
{
    Guarded([this] {
        if (prompt_ && prompt_->isVisible())
            return;
        // A value that cannot be read, or a file that cannot, opens nothing.
        const QString stored = ReadSettingsPinHash();
        if (StoredPinState(stored) == PinState::NoPin) {
            openSettings_();
            return;
        }
        // In the state folder, so a restart buys no new tries.
        if (!guard_)
            guard_ = std::make_shared<PinGuard>(izleme::StateFolder() + u'/' + kPinTriesFileName, PinGuard::Clock{},
                                                PinGuard::Clock{});
        auto* prompt = new PinPrompt(stored, guard_, &window_);
        prompt_ = prompt;
        // Queued: the prompt emits while closing and deletes itself once back in the loop.
        connect(
            prompt, &PinPrompt::accepted, this, [this] { Guarded([this] { openSettings_(); }); },
            Qt::QueuedConnection);
        connect(prompt, &PinPrompt::scanned, this, &SettingsGate::scanned, Qt::QueuedConnection);
        // Without this the keyboard focus goes nowhere once the prompt is gone, and scans are lost.
        QPointer<QWidget> window(&window_);
        connect(prompt, &QObject::destroyed, this, [window] {
            if (window && QApplication::activeModalWidget() == nullptr)
                window->activateWindow();
        });
        prompt->open();
    });
}

} // namespace sorvelin::kilit

#include "moc_SettingsGate.cpp"
