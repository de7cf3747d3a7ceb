// SPDX-License-Identifier: MIT
// Entry: formats first, then the running-copy check, then the data module and the main window.
#include "Izleme/Journal.h"
#include "Izleme/Monitor.h"
#include "app/Station.h"
#include "core/EkranSettings.h"
#include "core/Error.h"
#include "platform/ErrorHandler.h"
#include "platform/Fonts.h"
#include "platform/RunningCopy.h"
#include "core/StartMarks.h"
#include "platform/StopSignals.h"
#include "platform/SystemdNotify.h"
#include "core/Formats.h"
#include "uSabitTanim/Settings.h"

#include <QDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString kWindowClass = QStringLiteral("TfrMainForm");
const QString kStartTitle = QStringLiteral("DorVAKEN Sorvelin");

// The window's first paint among the start's marks: the first expose paints the whole window and flushes it
// to the display before it returns.
class FirstPaintMark final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose)
            return false;
        watched->removeEventFilter(this);
        sorvelin::MarkStart("ilk boyama başladı");
        QCoreApplication::sendEvent(watched, event);
        sorvelin::MarkStart("ilk boyama bitti");
        return true;
    }
};

// The program's own first code, run before any library's initialisers (Qt's alone take milliseconds): a
// stop signal that comes while the station is still loading ends it with exit code 0, as a later one does,
// instead of the signal's default death (143).
void installStopSignalsFirst(int, char**, char**)
{
    sorvelin::InstallStopSignals();
}

// --dondur: the picture's rotation for the kiosk unit's launcher, which hands it to the compositor. Only
// the number goes to standard output; why a value is not used goes to the journal, once per start. No
// display is opened and nothing else is read, so it answers before the compositor runs.
int printRotation()
{
    const sorvelin::StartSettings settings = sorvelin::StartSettings::Read();
    int degrees = 0;
    if (settings.problem) {
        try {
            std::rethrow_exception(settings.problem);
        } catch (const sorvelin::Error& e) {
            qCWarning(lcApp).noquote()
                << QStringLiteral("Ekran döndürülmüyor, ayarlar okunamadı:") << e.message();
        }
    } else {
        const sorvelin::ekran::EkranSettings screen =
            sorvelin::ekran::EkranSettingsFrom(settings.file.section(sorvelin::ekran::kEkranSection));
        const QString problem = sorvelin::ekran::RotationProblem(screen.dondurYazilan);
        if (!problem.isEmpty())
            qCWarning(lcApp).noquote() << problem;
        degrees = screen.dondur;
    }
    std::printf("%d\n", degrees);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

__attribute__((section(".preinit_array"), used)) static void (*const kStopSignalsFirst)(int, char**, char**) =
    installStopSignalsFirst;

int main(int argc, char** argv)
{
    // Already done before the libraries' initialisers; again here for a loader that runs no preinit array.
    sorvelin::InstallStopSignals();
    ApplyNumberFormats();
    // First, so that even Qt's own start-up warnings reach the journal as single, prefixed lines.
    sorvelin::izleme::InstallJournal();
    sorvelin::MarkStart("main");

    if (argc == 2 && std::strcmp(argv[1], "--dondur") == 0)
        return printRotation();

    // A copy that still carries the start-up title (on the X display, or asked on the Wayland
    // compositor) is brought to the front instead; nothing else is created, read or connected.
    if (sorvelin::running::ActivateRunningCopy(kWindowClass, kStartTitle)) {
        sorvelin::NotifyHandedOver();
        return 0;
    }

    sorvelin::MarkStart("çalışan kopya arandı");

    const bool kioskArgument = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::strcmp(arg, "--tamekran") == 0;
    });

    sorvelin::Application app(argc, argv);
    sorvelin::MarkStart("QApplication kuruldu");
    // The class part of WM_CLASS, by which the next start finds this one.
    QCoreApplication::setApplicationName(kWindowClass);
    sorvelin::RegisterFontSubstitutes();
    // A start-up message box (a settings file refused) waits in a loop of its own before the event
    // loop runs; a stop signal closes it and every later one is skipped.
    sorvelin::QuitOnStopSignals(app, &sorvelin::EndModalWindows);
    // The path as a technician would type it: SettingsPath() keeps the doubled separator the file is
    // opened through.
    qCInfo(lcApp).noquote() << "Sorvelin" << sorvelin::ProductVersion() << "başlıyor; ayar dosyası"
                            << QDir::cleanPath(SettingsPath(kSettingsBaseName));
    // A save cut short by a crash may have left a temporary copy of the settings, password and all.
    sorvelin::RemoveStaleSettingsTemporaries();

    // The settings file, read once: each part of the station is handed its section.
    const sorvelin::StartSettings settings = sorvelin::StartSettings::Read();
    sorvelin::MarkStart("ayar dosyası okundu");

    // Before the data module and the window, so it outlives everything that reports into it.
    std::unique_ptr<sorvelin::izleme::Monitor> monitor;
    if (settings.problem) {
        // The window will say what is wrong with the settings file; the station runs unmonitored.
        try {
            std::rethrow_exception(settings.problem);
        } catch (const sorvelin::Error& e) {
            qCWarning(lcIzleme).noquote() << "İzleme kapalı, ayarlar okunamadı:" << e.message();
        }
    } else {
        monitor = std::make_unique<sorvelin::izleme::Monitor>(
            sorvelin::izleme::IzlemeSettingsFrom(settings.file.section(sorvelin::izleme::kIzlemeSection)));
    }

    // The data module first, then the window that uses it; all live until the loop ends.
    sorvelin::MarkStart("izleme kuruldu");
    sorvelin::Station station(settings, kioskArgument, monitor.get());
    sorvelin::MarkStart("istasyon kuruldu");
    // A stop signal cuts what the data module waits on at once, even while the window's thread is inside
    // a call to a server gone silent: the loop then sees the stop as soon as that call returns.
    const sorvelin::StopSignalWatcher cutOnStop([&station] { station.dataModule().stop(); });
    TfrMainForm& mainForm = station.window();
    mainForm.setWindowTitle(kStartTitle);
    // Under Wayland the next start asks this copy itself whether it still carries the start-up title.
    const sorvelin::running::WaylandAnswer waylandAnswer(mainForm, kStartTitle);
    // Under the user unit: ready at the first end of the opening, watchdog pings, stopping at the end.
    sorvelin::SystemdNotifier systemd(app);
    QObject::connect(&station.model(), &sorvelin::ScreenModel::openingFinished, &systemd, &sorvelin::SystemdNotifier::ready);
    // A start-up message may stand until someone closes it: the start is over when it shows.
    QObject::connect(&station.model(), &sorvelin::ScreenModel::startupMessageShown, &systemd, &sorvelin::SystemdNotifier::ready);
    // Opt-in for the start-up benchmark (scripts/bench.sh), which times a start from outside: with
    // SORVELIN_REPORT_READY=1 the end of the opening sequence is written to standard error.
    QObject::connect(&station.model(), &sorvelin::ScreenModel::openingFinished, [] { sorvelin::MarkStart("açılış bitti"); });
    if (qEnvironmentVariable("SORVELIN_REPORT_READY") == QLatin1String("1"))
        QObject::connect(&station.model(), &sorvelin::ScreenModel::openingFinished, [](bool ready) {
            std::fputs(ready ? "sorvelin: ready\n" : "sorvelin: not ready\n", stderr);
        });
    // A stop that came during the start (with a box up, say) ends it here; one that comes later ends
    // the loop.
    if (!sorvelin::StopRequested()) {
        station.show();
        if (lcStart().isDebugEnabled() && mainForm.windowHandle())
            mainForm.windowHandle()->installEventFilter(new FirstPaintMark(&mainForm));
        app.exec();
    }
    // The loop also ends this way on SIGTERM and SIGINT, so the last counts reach their files then too.
    if (monitor)
        monitor->stop();
    qCInfo(lcApp) << "Sorvelin duruyor";
    return 0;
}
