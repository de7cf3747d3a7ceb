// SPDX-License-Identifier: MIT
// Entry: formats first, then the running-copy check, then the data module and the main window.
#include "DataModule/DataModule.h"
#include "Ekran/EkranSettings.h"
#include "Ekran/Kiosk.h"
#include "Izleme/Journal.h"
#include "MainForm/MainForm.h"
#include "platform/ErrorHandler.h"
#include "platform/RunningCopy.h"
#include "platform/StopSignals.h"
#include "platform/SystemdNotify.h"
#include "uSabitTanim/Formats.h"
#include "uSabitTanim/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const QString kWindowClass = QStringLiteral("TfrMainForm");
const QString kStartTitle = QStringLiteral("DorVAKEN Sorvelin");

} // namespace

int main(int argc, char** argv)
{
    ApplyNumberFormats();

    // A copy that still carries the start-up title is brought to the front instead; nothing else
    // is created, read or connected.
    if (sorvelin::running::ActivateRunningCopy(kWindowClass, kStartTitle)) {
        sorvelin::NotifyHandedOver();
        return 0;
    }

    // Kiosk mode scales the whole window to the screen; Qt takes the factor only before it starts.
    const bool kioskArgument = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::strcmp(arg, "--tamekran") == 0;
    });
    try {
        if (kioskArgument || sorvelin::ekran::ReadEkranSettings().tamEkran) {
            if (const std::optional<QSize> screen = sorvelin::ekran::XScreenSize())
                sorvelin::ekran::ApplyKioskScale(sorvelin::ekran::KioskLayoutFor(*screen));
        }
    } catch (const sorvelin::Error&) {
        // A refused settings file: the window says so at its opening.
    }

    sorvelin::Application app(argc, argv);
    // The class part of WM_CLASS, by which the next start finds this one.
    QCoreApplication::setApplicationName(kWindowClass);
    sorvelin::RegisterFontSubstitutes();
    sorvelin::QuitOnStopSignals(app);
    sorvelin::izleme::InstallJournal();
    qCInfo(lcApp).noquote() << "Sorvelin" << sorvelin::ProductVersion() << "başlıyor; ayar dosyası"
                                      << SettingsPath(kSettingsBaseName);
    // A save cut short by a crash may have left a temporary copy of the settings, password and all.
    sorvelin::RemoveStaleSettingsTemporaries();

    // The data module first, then the window that uses it; both live until the loop ends.
    TDM DM;
    TfrMainForm mainForm(DM);
    mainForm.setWindowTitle(kStartTitle);
    if (kioskArgument)
        mainForm.forceKiosk();
    // Under the user unit: ready at the first end of the opening, watchdog pings, stopping at the end.
    sorvelin::SystemdNotifier systemd(app);
    QObject::connect(&mainForm, &TfrMainForm::openingFinished, &systemd, &sorvelin::SystemdNotifier::ready);
    // A start-up message may stand until someone closes it: the start is over when it shows.
    QObject::connect(&mainForm, &TfrMainForm::startupMessageShown, &systemd, &sorvelin::SystemdNotifier::ready);
    // Opt-in for the start-up benchmark (scripts/bench.sh), which times a start from outside: with
    // SORVELIN_REPORT_READY=1 the end of the opening sequence is written to standard error.
    if (qEnvironmentVariable("SORVELIN_REPORT_READY") == QLatin1String("1"))
        QObject::connect(&mainForm, &TfrMainForm::openingFinished, [](bool ready) {
            std::fputs(ready ? "sorvelin: ready\n" : "sorvelin: not ready\n", stderr);
        });
    mainForm.showOnScreen();
    app.exec();
    qCInfo(lcApp) << "Sorvelin duruyor";
    return 0;
}
