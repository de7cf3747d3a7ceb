// SPDX-License-Identifier: MIT
// One fixture for tests of the whole station in-process: a station folder with its settings file, the
// station made as the entry makes it, shown, and its opening waited for.
#pragma once

#include "app/Station.h"
#include "support/FakeShop.h"
#include "support/TestSupport.h"

#include <QString>
#include <functional>
#include <memory>

namespace sorvelin::test {

class StationFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Writes the settings file, makes the station, lets
    // beforeShow see it, shows it and waits for the opening to end; openingFinished's word lands in
    // announcedReady.
    void start(const QString& settings, const std::function<void(Station&)>& beforeShow = {},
               bool kioskArgument = false);
    // The same with the settings file as it stands.
    void startAsWritten(const std::function<void(Station&)>& beforeShow = {}, bool kioskArgument = false);
    // Ends the station (and its window) now.
    void stop();

    // Types the code and Enter as a keyboard-mode scanner does.
    void scan(const QString& code);
    // Scans, and waits until the scan service's answer for it is final.
    void scanAndWait(const QString& code);

    MessageRecorder messages;
    TempStation station;
    // Set before start: the station asks this shop in memory instead of its data module.
    FakeShop* store = nullptr;
    // Set before start: the station's scans, link and screen reach it.
    izleme::Monitor* monitor = nullptr;
    std::unique_ptr<Station> running;
    TDM* dm = nullptr;
    TfrMainForm* form = nullptr;
    bool announcedReady = false;
    int scansFinished = 0; // scans whose outcome was final, since start
};

} // namespace sorvelin::test
