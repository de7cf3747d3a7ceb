// SPDX-License-Identifier: MIT
#include "app/Station.h"

#include "Ayarlar/Ayarlar.h"
#include "core/EkranSettings.h"
#include "Ekran/MonitorPower.h"
#include "Ekran/KioskScreen.h"
#include "Izleme/IzlemeSettings.h"
#include "Izleme/Journal.h"
#include "Izleme/Monitor.h"
#include "Kilit/SettingsGate.h"
#include "MainForm/KioskView.h"
#include "MainForm/ProductPictures.h"
#include "Ses/Announcer.h"
#include "Ses/EspeakVoice.h"
#include "core/Error.h"
#include "core/LastKnownPrices.h"
#include "core/LastKnownSettings.h"
#include "platform/ErrorHandler.h"
#include "uSabitTanim/Settings.h"

namespace sorvelin {

StartSettings StartSettings::Read()
{
    StartSettings settings;
    try {
        settings.file = SettingsFile::Read();
    } catch (const Error&) {
        settings.problem = std::current_exception();
    }
    return settings;
}

namespace {

// A settings file the reader refuses leaves every screen feature off; the opening says why.
ekran::EkranSettings screenSettings(const StartSettings& settings)
{
    return ekran::EkranSettingsFrom(settings.file.section(ekran::kEkranSection));
}

// Speech as [Ekran] says: off, at volume 0, or with a settings file the reader refuses, there is no
// voice at all, and the station is silent as it always was.
std::unique_ptr<ses::Voice> makeVoice(const ekran::EkranSettings& screen)
{
    if (!screen.sesli || screen.sesDuzeyi == 0)
        return nullptr;
    ses::EspeakVoice::Options options;
    options.volume = screen.sesDuzeyi;
    return std::make_unique<ses::EspeakVoice>(options);
}

ScreenModel::Options modelOptions(bool kiosk, const ekran::EkranSettings& screen)
{
    ScreenModel::Options options;
    // In kiosk mode a failed opening is said in the band, not in a box that a customer's scan would
    // close (and lose the scan with it); the band goes when the server answers and the opening finishes.
    options.problemsInBand = kiosk;
    options.notFoundWord = screen.bulunamadi;
    options.darkHours = screen.darkHours;
    return options;
}

// [Sorvelin] cevrimdisi: the store in the state folder; without it, none, and scans are answered as always.
std::unique_ptr<LastKnownPrices> makeLastKnown(const StartSettings& settings)
{
    const LastKnownSettings lastKnown = LastKnownSettingsFrom(settings.file.section(kHeadingsSection));
    if (!lastKnown.on)
        return nullptr;
    if (!lastKnown.problem.isEmpty())
        qCWarning(lcApp).noquote() << lastKnown.problem;
    return std::make_unique<LastKnownPrices>(izleme::StateFolder() + u'/' + kLastKnownFileName,
                                             std::chrono::hours(lastKnown.hours));
}

// The refused file's error, shown once as the start's first message, as any error of the start is.
bool showProblem(const StartSettings& settings)
{
    if (settings.problem) {
        try {
            std::rethrow_exception(settings.problem);
        } catch (...) {
            HandleCurrentException();
        }
    }
    return true;
}

} // namespace

Station::Station(bool kioskArgument, izleme::Monitor* monitor) : Station(StartSettings::Read(), kioskArgument, monitor)
{
}

Station::Station(const StartSettings& settings, bool kioskArgument, izleme::Monitor* monitor, StoreParts store)
    : screen_(screenSettings(settings)), kioskWanted_(kioskArgument || screen_.tamEkran),
      problemShown_(showProblem(settings)),
      dm_(DatabaseSettingsFrom(settings.file.section(kDatabaseSection)),
          RegionalCheckFrom(settings.file.section(kGeneralSection))),
      headings_(store.headings ? *store.headings : shop_),
      lastKnown_(makeLastKnown(settings)),
      scans_(store.link ? *store.link : shop_, store.products ? *store.products : shop_, headings_,
             ScanSettingsFrom(settings.file)),
      voice_(makeVoice(screen_)),
      announcer_(voice_ ? std::make_unique<ses::Announcer>(*voice_, scans_.priceDecimals()) : nullptr),
      model_(scans_, modelOptions(kioskWanted_, screen_)), window_(model_, screen_)
{
    scans_.keepLastKnown(lastKnown_.get());
    if (kioskWanted_) {
        auto* view = new KioskView(&window_);
        view->follow(model_);
        if (!screen_.urunResimleri.isEmpty())
            view->setPictures(new ProductPictures(ProductPictureFolderPath(screen_), {}, {}, view));
        window_.setProductLayer(view);
    }
    // Told after the views, so the voice says what the screen already shows.
    if (announcer_)
        announcer_->follow(model_);

    gate_ = std::make_unique<kilit::SettingsGate>(window_, [this] { ShowSettingsDialog(headings_, &window_); });
    QObject::connect(&window_, &TfrMainForm::settingsRequested, gate_.get(), &kilit::SettingsGate::request);
    QObject::connect(gate_.get(), &kilit::SettingsGate::scanned, &window_, &TfrMainForm::takeScan);

    if (kioskWanted_)
        kiosk_ = std::make_unique<ekran::KioskScreen>(window_, &kilit::SettingsGate::Locked);

    followDarkHours(monitor);

    if (monitor != nullptr && lastKnown_)
        monitor->countLastKnown();
    if (monitor != nullptr) {
        QObject::connect(&scans_, &ScanService::scanFinished, &scans_,
                         [monitor](const QString& code, izleme::Metrics::Result result, double seconds) {
                             monitor->scanned(code, result, seconds);
                         });
        // Both come from the data module's threads; the monitor takes them on any thread.
        QObject::connect(&dm_, &TDM::connectedChanged, &dm_,
                         [monitor](bool connected) { monitor->setConnected(connected); }, Qt::DirectConnection);
        QObject::connect(&dm_, &TDM::reconnected, &dm_, [monitor](double) { monitor->reconnected(); },
                         Qt::DirectConnection);
    }
}

// The settings page refuses dark hours it cannot read; a file written by hand says so in the journal.
void Station::followDarkHours(izleme::Monitor* monitor)
{
    if (screen_.darkHours.empty()) {
        const QString problem = ekran::ReadDarkHours(screen_.ekranKapali).problem;
        if (!problem.isEmpty())
            qCWarning(lcApp).noquote() << problem << QStringLiteral("Ekran hep açık kalıyor.");
        return;
    }
    // X11's DPMS or the Wayland compositor's output power, whichever the window is on.
    monitorPower_ = ekran::MakeMonitorPower();
    if (monitorPower_) {
        monitorPower_->setAsleep(model_.dark());
        QObject::connect(&model_, &ScreenModel::darkChanged, &model_,
                         [this](bool dark) { monitorPower_->setAsleep(dark); });
    }
    if (monitor != nullptr) {
        monitor->setScreenDark(model_.dark());
        QObject::connect(&model_, &ScreenModel::darkChanged, &model_,
                         [monitor](bool dark) { monitor->setScreenDark(dark); });
    }
}

Station::~Station() = default;

void Station::show()
{
    if (kiosk_)
        kiosk_->show();
    else
        window_.show();
}

} // namespace sorvelin
