// SPDX-License-Identifier: MIT
// How long the settings dialog takes to list a folder of 20,000 files, once with a few hundred databases
// among other files and once with nothing but databases: the median, fastest and slowest of five runs.
// Needs no database server; the dialog runs offscreen. Not part of the test suite.
#include "Ayarlar/Ayarlar.h"
#include "DataModule/DataModule.h"
#include "DataModule/TdmShop.h"
#include "platform/ErrorHandler.h"
#include "uSabitTanim/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kFiles = 20000;
constexpr int kRuns = 5;

bool makeFiles(const QString& folder, int everyNth, int& databases)
{
    databases = 0;
    for (int i = 0; i < kFiles; ++i) {
        const bool database = i % everyNth == 0;
        databases += database ? 1 : 0;
        QFile file(QStringLiteral("%1/dosya%2.%3").arg(folder).arg(i).arg(database ? "FDB" : "dat"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Lists the folder kRuns times through the dialog's folder button; false when a listing comes out wrong.
bool measure(const QString& folder, int databases, std::vector<qint64>& runs)
{
    sorvelin::SetFolderPicker([&](QWidget*) { return std::optional<QString>(folder); });
    TDM dm;
    sorvelin::TdmShop shop(dm);
    TfrAyarlar dialog(shop);
    dialog.show();
    QCoreApplication::processEvents();
    auto* button = dialog.findChild<QToolButton*>(QStringLiteral("Ed_VeritabaniKlasoruButton"));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("Ed_VeritabaniAdi"));
    if (button == nullptr || list == nullptr)
        return false;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        button->click();
        runs.push_back(clock.nsecsElapsed());
        if (list->count() != databases)
            return false;
    }
    dialog.reject();
    sorvelin::SetFolderPicker({});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings of a station folder of its own, so nothing is read from or written beside the benchmark.
    QTemporaryDir station;
    OverrideExecutableFolder(station.path());
    // Without a database the dialog's opening reports the headings it could not load; not ours to show.
    sorvelin::SetMessageSink([](const QString&) {});

    for (const int everyNth : {50, 1}) {
        QTemporaryDir folder;
        int databases = 0;
        if (!folder.isValid() || !makeFiles(folder.path(), everyNth, databases)) {
            std::fprintf(stderr, "cannot make %d files in a temporary folder\n", kFiles);
            return 1;
        }
        std::vector<qint64> runs;
        if (!measure(folder.path(), databases, runs)) {
            std::fprintf(stderr, "the dialog did not list the %d databases\n", databases);
            return 1;
        }
        std::sort(runs.begin(), runs.end());
        std::printf("%d files, %d .FDB: median %.1f ms (min %.1f, max %.1f)\n", kFiles, databases,
                    static_cast<double>(runs[kRuns / 2]) / 1e6, static_cast<double>(runs.front()) / 1e6,
                    static_cast<double>(runs.back()) / 1e6);
    }
    return 0;
}
