// SPDX-License-Identifier: MIT
// The whole station with [Ekran] ekrankapali: dark hours from the settings file reach the window and the
// metrics file, and a value it cannot read leaves the screen as it always was and says so in the journal.
#include "Izleme/Monitor.h"
#include "support/LogCapture.h"
#include "support/StationFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class StationDarkTest : public sorvelin::test::StationFixture {
protected:
    // A ready station over a shop in memory, with a metrics file, and ekranKapali as [Ekran] ekrankapali
    // (none when null).
    void start(const char16_t* ekranKapali)
    {
        shop.products[QStringLiteral("A1")].name = QStringLiteral("Elma");
        store = &shop;
        sorvelin::izleme::IzlemeSettings izleme;
        izleme.metricsFile = metricsFolder.filePath(QStringLiteral("sorvelin.prom"));
        izleme.stationName = QStringLiteral("Kasa 1");
        izlemeMonitor = std::make_unique<sorvelin::izleme::Monitor>(izleme);
        monitor = izlemeMonitor.get();
        auto settings = sorvelin::test::SettingsText::atServer(sorvelin::test::FakeShop::kNoServerPort,
                                                              QStringLiteral("gizli"), station.folder());
        if (ekranKapali)
            settings.set(QStringLiteral("Ekran"), QStringLiteral("ekrankapali"), QString::fromUtf16(ekranKapali));
        StationFixture::start(settings);
        ASSERT_TRUE(form->isReady()) << messages.shown.join(u'|').toStdString();
    }
    bool dark() const { return form->findChild<QWidget*>(QStringLiteral("pn_Karanlik"))->isVisible(); }
    QByteArray metrics() const { return monitor->metrics()->text(); }

    QTemporaryDir metricsFolder;
    sorvelin::test::FakeShop shop;
    std::unique_ptr<sorvelin::izleme::Monitor> izlemeMonitor;
};

TEST_F(StationDarkTest, shouldGoDarkAllDayAndSayItInTheMetricsAndShowAScan)
{
    start(u"00:00-24:00");
    EXPECT_TRUE(dark());
    EXPECT_TRUE(metrics().contains("sorvelin_screen_dark{istasyon=\"Kasa 1\"} 1\n")) << metrics().toStdString();

    scanAndWait(QStringLiteral("A1"));
    EXPECT_FALSE(dark());
    EXPECT_TRUE(metrics().contains("sorvelin_screen_dark{istasyon=\"Kasa 1\"} 0\n")) << metrics().toStdString();
    EXPECT_EQ(form->model().product().name, QStringLiteral("Elma"));

    form->ac_sifirlaExecute();
    EXPECT_TRUE(dark());
    EXPECT_TRUE(metrics().contains("sorvelin_screen_dark{istasyon=\"Kasa 1\"} 1\n")) << metrics().toStdString();
}

TEST_F(StationDarkTest, shouldStayAsItWasWithoutDarkHoursOrWithOnesItCannotRead)
{
    const struct {
        const char* what;
        const char16_t* ekranKapali;
        bool journalled;
    } cases[] = {
        {"absent", nullptr, false},
        {"empty", u"", false},
        {"unreadable", u"22-08", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sorvelin::test::LogCapture journal(QtWarningMsg);
        start(c.ekranKapali);
        EXPECT_FALSE(dark());
        EXPECT_FALSE(form->model().darkTimer().isActive());
        EXPECT_FALSE(metrics().contains("sorvelin_screen_dark")) << metrics().toStdString();
        EXPECT_EQ(journal.count(QStringLiteral("Ekran kapalı saatleri okunamadı: “22-08”")), c.journalled ? 1 : 0)
            << journal.text().toStdString();
        stop();
        izlemeMonitor.reset();
    }
}

} // namespace
