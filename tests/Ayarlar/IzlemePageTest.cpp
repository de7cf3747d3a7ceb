// SPDX-License-Identifier: MIT
// The dialog's monitoring page as staff use it: what it shows, which keys a save writes (none when the
// page was not touched), what it refuses, the folder button, and a save's log line without values.
#include "support/FakeShop.h"
#include "Ayarlar/Ayarlar.h"
#include "Ayarlar/IzlemePage.h"
#include "support/LogCapture.h"
#include "support/ModalDialog.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cctype>
#include <string>
#include <gtest/gtest.h>

using sorvelin::test::LogCapture;
using sorvelin::test::MessageRecorder;
using sorvelin::test::FakeShop;
using sorvelin::test::SettingsText;
using sorvelin::test::TempStation;

using sorvelin::test::widget;

namespace {

// The station's database password, which no log line may carry.
const QString kIzlemePagePassword = QStringLiteral("gizli-Parola-739");

// Turkish letters and control characters included, as a keyboard or a paste would bring them.
void pasteText(QLineEdit* edit, const QString& text)
{
    // Clears the field by keys but inserts the text directly. A tab sent as a key would move the
    // focus instead of entering the field, and the refusal cases need one in the text.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->insert(text);
}

// The [Izleme] section of a settings text as written, up to the next section; empty when absent.
std::string izlemeSection(const QString& settings)
{
    const qsizetype start = settings.indexOf(QStringLiteral("[Izleme]"));
    if (start < 0)
        return {};
    // Searching from start + 1 skips the section's own bracket. With no later bracket the result
    // is -1, and mid() then takes everything to the end. Any "[" ends the section, so test values
    // must not contain one.
    const qsizetype next = settings.indexOf(u'[', start + 1);
    return settings.mid(start, next < 0 ? -1 : next - start).toStdString();
}

// Runs the page inside the real dialog, with the state folder moved to a temporary directory and
// the folder opener replaced by one that records its calls. Both are process-wide, so TearDown
// puts them back for the tests that follow.
class IzlemePageTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    TempStation station;
    QTemporaryDir firm; // the data folder: the dialog lists it, nothing opens it
    FakeShop shop;
    QTemporaryDir stateHome;
    QStringList opened;

    void SetUp() override
    {
        ASSERT_TRUE(stateHome.isValid());
        savedState_ = qgetenv("XDG_STATE_HOME");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so this
        // flag is what lets TearDown choose between restoring and unsetting it.
        hadState_ = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
        // The opener captures this fixture and must be removed before the fixture goes, which
        // TearDown does. It reads openerWorks at each call, so a test can make it fail while the
        // dialog is open.
        sorvelin::SetFolderOpener([this](const QString& folder) {
            opened << folder;
            return openerWorks;
        });
    }

    void TearDown() override
    {
        sorvelin::SetFolderOpener({});
        if (hadState_)
            qputenv("XDG_STATE_HOME", savedState_);
        else
            qunsetenv("XDG_STATE_HOME");
    }

    // The section text is appended exactly as given, so each test controls its spelling, blank
    // lines and key order.
    QString settingsText(const QString& izleme) const
    {
        return SettingsText::atServer(FakeShop::kNoServerPort, kIzlemePagePassword, firm.path())
                   .set(QStringLiteral("OndalikHane"), QStringLiteral("fiyathanesi"), 2)
                   .text() +
               izleme;
    }

    void startStation(const QString& izleme)
    {
        station.writeSettings(settingsText(izleme));
    }

    int openDialog(const std::function<void(TfrAyarlar&)>& whileOpen)
    {
        return sorvelin::test::RunModal<TfrAyarlar>(
            [this] { return sorvelin::ShowSettingsDialog(shop, nullptr); },
            [&](TfrAyarlar& dialog) {
                // Finds the page by its object name, not its position, then brings it forward
                // before the test's own steps run. A failed ASSERT leaves only this callback, with
                // the dialog still open; RunModal's time limit then ends it.
                auto* pages = dialog.findChild<QTabWidget*>();
                auto* page = dialog.findChild<QWidget*>(QStringLiteral("ts_Izleme"));
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(pages->tabText(pages->indexOf(page)), QStringLiteral("İzleme"));
                pages->setCurrentWidget(page);
                whileOpen(dialog);
            });
    }

    // The folder the program is expected to derive from XDG_STATE_HOME as set in SetUp.
    QString stateFolder() const { return stateHome.path() + QStringLiteral("/sorvelin"); }

    bool openerWorks = true;

private:
    QByteArray savedState_;
    bool hadState_ = false;
};

TEST_F(IzlemePageTest, shouldLeaveTheFileWithoutTheSectionWhenThePageWasNotTouched)
{
    startStation(QString());
    const QString before = station.readSettings();
    const int result = openDialog([&](TfrAyarlar& dialog) {
        EXPECT_FALSE(widget<QCheckBox>(dialog, "Ed_Bulunamayanlar")->isChecked());
        EXPECT_TRUE(widget<QLineEdit>(dialog, "Ed_MetrikDosyasi")->text().isEmpty());
        EXPECT_TRUE(widget<QLineEdit>(dialog, "Ed_Istasyon")->text().isEmpty());
        EXPECT_EQ(widget<QLabel>(dialog, "LB_DurumKlasoru")->text(), stateFolder());
        QTest::keyClick(&dialog, Qt::Key_F2);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    // The database page writes its own keys; this page adds nothing.
    const QString after = station.readSettings();
    EXPECT_TRUE(after.startsWith(before)) << after.toStdString();
    // Empty means that not even the heading was written; a bare [Izleme] line would fail.
    EXPECT_EQ(izlemeSection(after), std::string());
}

TEST_F(IzlemePageTest, shouldShowTheSectionAndSaveOnlyTheChangedKeysLoggingNoValue)
{
    // The lower-case "e" counts as ticked. As the box is not touched, it must still be "e" after
    // the save and not be rewritten as "E".
    startStation(QStringLiteral("\n[Izleme]\nbulunamayanlar=e\nistasyon=Kasa 1\n"));
    const LogCapture log;
    const int result = openDialog([&](TfrAyarlar& dialog) {
        EXPECT_TRUE(widget<QCheckBox>(dialog, "Ed_Bulunamayanlar")->isChecked());
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_Istasyon")->text(), QStringLiteral("Kasa 1"));
        pasteText(widget<QLineEdit>(dialog, "Ed_MetrikDosyasi"), QStringLiteral("/var/lib/ölçüm/sorvelin.prom"));
        QTest::keyClick(&dialog, Qt::Key_F2);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    // The new key goes to the end of its section, and the two existing lines keep their order and
    // spelling.
    EXPECT_EQ(izlemeSection(station.readSettings()),
              "[Izleme]\nbulunamayanlar=e\nistasyon=Kasa 1\nmetrikdosyasi=/var/lib/ölçüm/sorvelin.prom\n");
    const QString all = log.text();
    EXPECT_TRUE(all.contains(QStringLiteral("Izleme.metrikdosyasi"))) << all.toStdString();
    // This word is part of the saved path, so finding it would mean that a value was logged. The
    // line before requires the key's name, which shows that the save was logged at all.
    EXPECT_FALSE(all.contains(QStringLiteral("ölçüm"))) << all.toStdString();
    EXPECT_FALSE(all.contains(kIzlemePagePassword)) << all.toStdString();

    // Reopened: unticking and emptying are saved as such, and the station goes back to no list.
    const int again = openDialog([&](TfrAyarlar& dialog) {
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_MetrikDosyasi")->text(), QStringLiteral("/var/lib/ölçüm/sorvelin.prom"));
        QTest::mouseClick(widget<QCheckBox>(dialog, "Ed_Bulunamayanlar"), Qt::LeftButton);
        pasteText(widget<QLineEdit>(dialog, "Ed_Istasyon"), QString());
        QTest::keyClick(&dialog, Qt::Key_F2);
    });
    EXPECT_EQ(again, 1);
    // Changed keys are rewritten in place. An emptied field keeps its key with nothing after the
    // equals sign; the line is not removed.
    EXPECT_EQ(izlemeSection(station.readSettings()),
              "[Izleme]\nbulunamayanlar=H\nistasyon=\nmetrikdosyasi=/var/lib/ölçüm/sorvelin.prom\n");
}

struct Refusal {
    const char* what;
    const char* field;
    QString typed;
    // Only a fragment of the message, matched with contains, so the rest of the wording may change
    // freely.
    QString says;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.what;
}

class IzlemePageRefusalTest : public IzlemePageTest, public ::testing::WithParamInterface<Refusal> {};

// The folder made below is called klasor.prom on purpose: it has the ending the page demands, so
// being a folder is the only thing left to refuse.
TEST_P(IzlemePageRefusalTest, shouldRefuseWithAReasonSaveNothingAndStayOpen)
{
    startStation(QString());
    // A folder where the metrics file would go: a relative name is taken from the state folder.
    ASSERT_TRUE(QDir().mkpath(stateFolder() + QStringLiteral("/klasor.prom")));
    const QString before = station.readSettings();
    const int result = openDialog([&](TfrAyarlar& dialog) {
        // An acceptable change comes first, so in the metrics case the unchanged file proves that
        // one refused field keeps the good one from being saved too. In the station case the next
        // line overwrites it.
        pasteText(widget<QLineEdit>(dialog, "Ed_Istasyon"), QStringLiteral("Kasa 2"));
        pasteText(widget<QLineEdit>(dialog, GetParam().field), GetParam().typed);
        QTest::keyClick(&dialog, Qt::Key_F2);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown.first().contains(GetParam().says)) << messages.shown.first().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(station.readSettings().toStdString(), before.toStdString());
}

// What each field refuses is the section's rule (IzlemeSettingsTest); here each field's refusal reaches
// the dialog, which saves nothing and stays open.
INSTANTIATE_TEST_SUITE_P(
    Values, IzlemePageRefusalTest,
    ::testing::Values(Refusal{"station name with a tab", "Ed_Istasyon", QStringLiteral("Kasa\t3"),
                              QStringLiteral("denetim karakteri")},
                      Refusal{"metrics path naming a folder", "Ed_MetrikDosyasi",
                              QStringLiteral("klasor.prom"), QStringLiteral("klasör olamaz")}),
    [](const ::testing::TestParamInfo<Refusal>& refusal) {
        // Test names may hold only letters, digits and underscores, so "station name with a tab"
        // becomes "station_name_with_a_tab". Descriptions that differ only in punctuation would
        // collide.
        std::string name = refusal.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A metrics path the station refuses is shown with the reason as soon as the page opens or the path is
// typed, and a save of it is refused with the same reason; the settings file stays as it was.
TEST_F(IzlemePageTest, shouldSayWhyTheStationWillNotWriteTheMetricsFile)
{
    startStation(QString());
    // Names the settings file itself as the metrics file. Its path is known only at run time, so
    // the section is put together here.
    station.writeSettings(settingsText(QStringLiteral("\n[Izleme]\nmetrikdosyasi=") + station.settingsFile() +
                                       u'\n'));
    const QString before = station.readSettings();
    const int result = openDialog([&](TfrAyarlar& dialog) {
        auto* edit = widget<QLineEdit>(dialog, "Ed_MetrikDosyasi");
        auto* problem = widget<QLabel>(dialog, "LB_MetrikUyari");
        // isHidden tells whether the label itself was hidden, whatever its parents do, which makes
        // it a firmer check than isVisible.
        EXPECT_FALSE(problem->isHidden());
        EXPECT_TRUE(problem->text().contains(QStringLiteral("ayar dosyasının kendisi olamaz"))) << problem->text().toStdString();

        // An empty path is accepted. The last case must be a refused one, because its text stays
        // in the field for the F2 below the loop.
        const struct {
            QString typed;
            QString says; // empty: accepted
        } cases[] = {
            {QStringLiteral("/var/lib/prometheus/node-exporter/sorvelin.prom"), {}},
            {QStringLiteral("/var/lib/prometheus/node-exporter/sorvelin.txt"), QStringLiteral(".prom ile bitmeli")},
            {QStringLiteral("/dev/null"), QStringLiteral(".prom ile bitmeli")},
            {QString(), {}},
            {station.settingsFile(), QStringLiteral("ayar dosyasının kendisi olamaz")},
        };
        for (const auto& c : cases) {
            pasteText(edit, c.typed);
            EXPECT_EQ(problem->isHidden(), c.says.isEmpty()) << c.typed.toStdString();
            // Every text contains the empty string, so for accepted paths this line proves nothing
            // and the hidden label above is the real check.
            EXPECT_TRUE(problem->text().contains(c.says)) << problem->text().toStdString();
        }
        QTest::keyClick(&dialog, Qt::Key_F2);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown.first().contains(QStringLiteral("ayar dosyasının kendisi olamaz")))
            << messages.shown.first().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(station.readSettings().toStdString(), before.toStdString());
}

TEST_F(IzlemePageTest, shouldOpenTheStateFolderAndSaySoWhenItCannot)
{
    startStation(QString());
    const int result = openDialog([&](TfrAyarlar& dialog) {
        QTest::mouseClick(widget<QPushButton>(dialog, "bt_KlasoruAc"), Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{stateFolder()});
        // The test created only the parent directory, so by this point the program must have made
        // the folder itself.
        EXPECT_TRUE(QFileInfo(stateFolder()).isDir());
        EXPECT_TRUE(messages.shown.isEmpty());

        // The opener now reports failure. The click is still recorded, but the page has to tell
        // staff which folder could not be opened, and the dialog stays open.
        openerWorks = false;
        QTest::mouseClick(widget<QPushButton>(dialog, "bt_KlasoruAc"), Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown.first(), QStringLiteral("Klasör açılamadı: ") + stateFolder());
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
}

} // namespace
