// SPDX-License-Identifier: MIT
#include "support/StationFixture.h"

#include "platform/Fonts.h"

#include <QSignalSpy>
#include <QTest>

namespace sorvelin::test {

// Runs a whole station inside the test process. start writes the settings file, then
// startAsWritten ends any station still running, shows a new one and blocks until its opening
// ends. dm and form point into the object held by running, so stop clears them before it destroys
// the station. scansFinished links the scan service to scanAndWait, which waits for that count to
// rise.
void StationFixture::SetUpTestSuite()
{
    RegisterFontSubstitutes();
}

void StationFixture::TearDown()
{
    stop();
}

void StationFixture::stop()
{
    form = nullptr;
    dm = nullptr;
    running.reset();
}

void StationFixture::start(const QString& settings, const std::function<void(Station&)>& beforeShow,
                           bool kioskArgument)
{
    station.writeSettings(settings);
    startAsWritten(beforeShow, kioskArgument);
}

void StationFixture::startAsWritten(const std::function<void(Station&)>& beforeShow, bool kioskArgument)
{
    stop();
    scansFinished = 0;
    StoreParts parts;
    if (store != nullptr)
        parts = {store, store, store};
    running = std::make_unique<Station>(StartSettings::Read(), kioskArgument, monitor, parts);
    dm = &running->dataModule();
    form = &running->window();
    form->setWindowTitle(QStringLiteral("DorVAKEN Sorvelin"));
    QObject::connect(&running->scans(), &ScanService::scanFinished, form, [this] { ++scansFinished; });
    if (beforeShow)
        beforeShow(*running);
    // The spy is in place before show, so the signal cannot be missed and its count can be checked
    // for exactly one.
    QSignalSpy finished(&form->model(), &sorvelin::ScreenModel::openingFinished);
    running->show();
    ASSERT_EQ(form->openingState(), TfrMainForm::OpeningState::Pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
    ASSERT_EQ(finished.count(), 1);
    announcedReady = finished[0][0].toBool();
}

void StationFixture::scan(const QString& code)
{
    QTest::keyClicks(form, code);
    QTest::keyClick(form, Qt::Key_Return);
}

void StationFixture::scanAndWait(const QString& code)
{
    // Read before typing, since an answer that comes while the keys are handled must count too.
    const int before = scansFinished;
    scan(code);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scansFinished > before; }, 60000)) << "no answer for " << code.toStdString();
}

} // namespace sorvelin::test
