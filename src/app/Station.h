// SPDX-License-Identifier: MIT
// The station put together as it runs: the data module, the scan service over it, the screen model that
// asks it, and what draws and says the model (the window, in kiosk mode the kiosk view over its product
// layer, with speech on the announcer); beside the window the settings gate and, in kiosk mode, the
// kiosk screen.
#pragma once

#include "DataModule/DataModule.h"
#include "core/EkranSettings.h"
#include "uSabitTanim/Settings.h"
#include "DataModule/TdmShop.h"
#include "MainForm/MainForm.h"
#include "Scan/DatabaseScanService.h"
#include "core/ScreenModel.h"

#include <exception>
#include <memory>

namespace sorvelin {

class LastKnownPrices;

namespace izleme {
class Monitor;
}
namespace kilit {
class SettingsGate;
}
namespace ekran {
class KioskScreen;
class MonitorPower;
}
namespace ses {
class Voice;
class Announcer;
}

// The settings file as the entry reads it, once, at start: the file, or why it could not be read (the
// station then runs on the defaults and its first message says why).
struct StartSettings {
    SettingsFile file;
    std::exception_ptr problem;
    static StartSettings Read();
};

// The parts of the shop's store the station asks; left empty, the data module's. Tests hand a shop held
// in memory.
struct StoreParts {
    ShopLink* link = nullptr;
    ProductSource* products = nullptr;
    HeadingsSource* headings = nullptr;
};

class Station {
public:
    // Kiosk mode when kioskArgument (--tamekran) or [Ekran] tamekran says so. Each part is handed its
    // section of settings. Scans and the link's state reach monitor when there is one; it outlives the
    // station.
    Station(const StartSettings& settings, bool kioskArgument = false, izleme::Monitor* monitor = nullptr,
            StoreParts store = {});
    // Reads the settings file itself, as a start does.
    explicit Station(bool kioskArgument = false, izleme::Monitor* monitor = nullptr);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Shows the window: over the whole screen in kiosk mode, as designed otherwise.
    void show();

    bool kiosk() const { return kiosk_ != nullptr; }
    TDM& dataModule() { return dm_; }
    DatabaseScanService& scans() { return scans_; }
    ScreenModel& model() { return model_; }
    TfrMainForm& window() { return window_; }
    kilit::SettingsGate& settingsGate() { return *gate_; }
    // Null unless [Ekran] sesli is on.
    ses::Announcer* announcer() { return announcer_.get(); }

private:
    void followDarkHours(izleme::Monitor* monitor);

    ekran::EkranSettings screen_;
    bool kioskWanted_;
    bool problemShown_;
    TDM dm_;
    TdmShop shop_{dm_};
    HeadingsSource& headings_;
    // Only with [Sorvelin] cevrimdisi: what the scans read, for a scan the server cannot answer.
    std::unique_ptr<LastKnownPrices> lastKnown_;
    DatabaseScanService scans_;
    std::unique_ptr<ses::Voice> voice_;
    std::unique_ptr<ses::Announcer> announcer_;
    ScreenModel model_;
    TfrMainForm window_;
    std::unique_ptr<kilit::SettingsGate> gate_;
    std::unique_ptr<ekran::KioskScreen> kiosk_;
    // Only with dark hours, where the window system can: the monitor sleeps while the screen is dark.
    std::unique_ptr<ekran::MonitorPower> monitorPower_;
};

} // namespace sorvelin
