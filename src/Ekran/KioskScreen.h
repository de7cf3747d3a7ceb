// SPDX-License-Identifier: MIT
// Kiosk mode around a window: frameless over the whole screen, no mouse pointer, the screen saver held
// off while it runs, and, while the settings are locked, no close from the window system.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace sorvelin::ekran {

class ScreenSaverInhibitor;

class KioskScreen : public QObject {
    Q_OBJECT
public:
    // window outlives the kiosk. closeLocked is asked at each close request.
    KioskScreen(QWidget& window, std::function<bool()> closeLocked, QObject* parent = nullptr);
    ~KioskScreen() override;

    // Shows the window over its whole screen.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<bool()> closeLocked_;
    std::unique_ptr<ScreenSaverInhibitor> screenSaver_;
};

} // namespace sorvelin::ekran
