// SPDX-License-Identifier: MIT
// The settings dialog's page "Ekran": the screen settings shown from and saved to [Ekran], and the
// settings PIN set, changed, kept or cleared there, alone and through the dialog's F2.
#include "support/FakeShop.h"
#include "Ayarlar/EkranPage.h"
#include "Ayarlar/Ayarlar.h"
#include "Ayarlar/AyarlarTestHelpers.h"
#include "Kilit/PinHash.h"
#include "support/ModalDialog.h"
#include "support/TestSupport.h"
#include "uSabitTanim/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

using sorvelin::test::MessageRecorder;
using sorvelin::test::FakeShop;
using sorvelin::test::SettingsText;
using sorvelin::test::TempStation;

using sorvelin::test::PickerAnswers;
using sorvelin::test::ReplaceText;
using sorvelin::test::widget;

namespace {

// The station's database password, which no log line may carry.
const QString kEkranPagePassword = QStringLiteral("gizli-Parola-739");

// Passed as the stored value wherever a case needs a PIN already set; the page is expected to
// answer it with kSetText.
const QString& kStored2468 = sorvelin::test::kStoredPin2468;
// Begins like a hash this program writes, yet the page has to call it unreadable. The PIN cases
// use it to show that such a value is kept when nothing is typed and replaced once a new PIN is
// entered.
const QString kTampered = QStringLiteral(
    "pbkdf2-sha256$1000$EBESExQVFhcYGRobHB0eHw==$OEmRudouyi9rxNT87nSEFkrbKc5y8WryhTjQKM3uSls=");

using Entries = std::map<QString, QString>;

// Turns collected entries into a map, so the tests compare what is saved without depending on the
// order in which the page lists it. Each entry must belong to [Ekran]. A later entry with the same
// key replaces an earlier one.
Entries byKey(const QList<sorvelin::SettingEntry>& entries)
{
    Entries map;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.section, QStringLiteral("Ekran"));
        map[entry.key] = entry.value;
    }
    return map;
}

// Drives the page on its own, without the dialog. Members are built in the order written, so the
// station exists before the page does and is destroyed after it; keep that order, since load()
// reads the settings the station wrote.
class EkranPageTest : public ::testing::Test {
protected:
    TempStation station;
    TEkranPage page;

    // Writes the whole settings file, then has the page read it. The table tests call this again
    // and again on one page, so a load must also replace whatever the previous case left in the
    // widgets.
    void loadFrom(const QString& settings)
    {
        station.writeSettings(settings);
        page.load();
    }
    // Returns the page's refusal text, empty when it accepts. The entries then hold only what has
    // to be written: an accepted page with no changes gives an empty list.
    QString collect(QList<sorvelin::SettingEntry>& entries) { return page.collect(entries); }
    template <typename T> T* find(const char* name) const { return widget<T>(page, name); }
    // Goes through key events in both fields, as staff would. Empty arguments leave both fields
    // empty, which the page takes as no new PIN.
    void typePin(const QString& pin, const QString& repeat)
    {
        ReplaceText(find<QLineEdit>("Ed_YeniSifre"), pin);
        ReplaceText(find<QLineEdit>("Ed_YeniSifreTekrar"), repeat);
    }
};

TEST_F(EkranPageTest, shouldShowTheSectionAndItsDefaultsAndSaveNothingUnchanged)
{
    // In "bad values" each unusable value falls back to its default: "evet" is not E, so the box
    // stays off; 1 second is under the lower limit of 2, so 8 is shown; volume 200 is over 100, so
    // 80 is shown.
    const struct {
        const char* name;
        QString settings;
        bool tamEkran;
        QString folder;
        QString seconds;
        bool bulunamadi;
        bool sesli;
        QString volume;
        QString productFolder;
    } cases[] = {
        {"no section", QStringLiteral("[DatabaseName]\nserver=x\n"), false, {}, QStringLiteral("8"), false, false,
         QStringLiteral("80"), {}},
        {"all set",
         QStringLiteral("[Ekran]\ntamekran=E\nresimklasoru= kampanya \nresimsuresi=30\nbulunamadi=e\n"
                        "sesli=E\nsesduzeyi=45\nurunresimleri= /srv/urunler \n"),
         true, QStringLiteral("kampanya"), QStringLiteral("30"), true, true, QStringLiteral("45"),
         QStringLiteral("/srv/urunler")},
        {"bad values",
         QStringLiteral("[Ekran]\ntamekran=evet\nresimsuresi=1\nbulunamadi=H\nsesli=evet\nsesduzeyi=200\n"),
         false,
         {},
         QStringLiteral("8"),
         false,
         false,
         QStringLiteral("80"),
         {}},
    };
    // The order matters a little: "bad values" follows "all set" on the same page, so the 30
    // seconds and the ticked boxes of the earlier case must give way to 8 and unticked.
    for (const auto& c : cases) {
        loadFrom(c.settings);
        EXPECT_EQ(find<QCheckBox>("Ed_TamEkran")->isChecked(), c.tamEkran) << c.name;
        EXPECT_EQ(find<QLineEdit>("Ed_ResimKlasoru")->text(), c.folder) << c.name;
        EXPECT_EQ(find<QLineEdit>("Ed_ResimSuresi")->text(), c.seconds) << c.name;
        EXPECT_EQ(find<QCheckBox>("Ed_Bulunamadi")->isChecked(), c.bulunamadi) << c.name;
        EXPECT_EQ(find<QCheckBox>("Ed_Sesli")->isChecked(), c.sesli) << c.name;
        EXPECT_EQ(find<QLineEdit>("Ed_SesDuzeyi")->text(), c.volume) << c.name;
        EXPECT_EQ(find<QLineEdit>("Ed_UrunResimleri")->text(), c.productFolder) << c.name;
        // A file without the section keeps it absent, and a value left alone keeps its spelling.
        QList<sorvelin::SettingEntry> entries;
        // Neither trimming nor falling back counts as a change. " kampanya " is shown as
        // "kampanya" and resimsuresi=1 as 8, yet no entry is made for either, so the file is not
        // rewritten just because the page was opened.
        EXPECT_EQ(collect(entries), QString()) << c.name;
        EXPECT_TRUE(entries.isEmpty()) << c.name;
    }
}

TEST_F(EkranPageTest, shouldSaveTheChangedSettings)
{
    // Full screen starts ticked, so the click below turns it off and saves H. The other two boxes
    // have no key, start unticked, and their clicks save E.
    loadFrom(QStringLiteral("[Ekran]\ntamekran=E\nresimsuresi=30\n"));
    QTest::mouseClick(find<QCheckBox>("Ed_TamEkran"), Qt::LeftButton);
    QTest::mouseClick(find<QCheckBox>("Ed_Bulunamadi"), Qt::LeftButton);
    ReplaceText(find<QLineEdit>("Ed_ResimKlasoru"), QStringLiteral("/srv/kampanyalar/Ekim ayı"));
    ReplaceText(find<QLineEdit>("Ed_ResimSuresi"), QStringLiteral("600"));
    QTest::mouseClick(find<QCheckBox>("Ed_Sesli"), Qt::LeftButton);
    // Zero is the lowest volume the page accepts and must be saved as "0", not mistaken for an
    // empty field. The 600 above is likewise the upper limit of the picture time.
    ReplaceText(find<QLineEdit>("Ed_SesDuzeyi"), QStringLiteral("0"));
    ReplaceText(find<QLineEdit>("Ed_UrunResimleri"), QStringLiteral("urunler"));
    QList<sorvelin::SettingEntry> entries;
    ASSERT_EQ(collect(entries), QString());
    // Comparing the whole map also proves that untouched settings stay out of it: no entry for the
    // dark hours, the turn or the PIN may appear here.
    EXPECT_EQ(byKey(entries),
              (Entries{{QStringLiteral("tamekran"), QStringLiteral("H")},
                       {QStringLiteral("urunresimleri"), QStringLiteral("urunler")},
                       {QStringLiteral("resimklasoru"), QStringLiteral("/srv/kampanyalar/Ekim ayı")},
                       {QStringLiteral("resimsuresi"), QStringLiteral("600")},
                       {QStringLiteral("bulunamadi"), QStringLiteral("E")},
                       {QStringLiteral("sesli"), QStringLiteral("E")},
                       {QStringLiteral("sesduzeyi"), QStringLiteral("0")}}));
}

TEST_F(EkranPageTest, shouldRefuseAPictureTimeTheStationCannotUse)
{
    // Which times are usable is the section's rule (EkranSettingsTest); the page refuses with its text
    // and saves what it accepts.
    const struct {
        QString typed;
        // 601 is one above the upper limit and 2 is the lower limit itself. An emptied field is
        // refused too; it does not mean "use the default of 8".
        bool accepted;
    } cases[] = {{QStringLiteral("601"), false}, {QString(), false}, {QStringLiteral("2"), true}};
    for (const auto& c : cases) {
        // Starts each case from an empty file, where the field shows 8, so an accepted 2 is a real
        // change and must be the only entry.
        loadFrom(QString());
        ReplaceText(find<QLineEdit>("Ed_ResimSuresi"), c.typed);
        QList<sorvelin::SettingEntry> entries;
        const QString refused = collect(entries);
        if (c.accepted) {
            EXPECT_EQ(refused, QString()) << c.typed.toStdString();
            EXPECT_EQ(byKey(entries), (Entries{{QStringLiteral("resimsuresi"), c.typed}}));
        } else {
            // A refusal carries the exact text staff will read and adds no entry, so a caller has
            // nothing half collected to write.
            EXPECT_EQ(refused, QStringLiteral("Resim süresi 2 ile 600 saniye arasında bir tam sayı olmalı."))
                << c.typed.toStdString();
            EXPECT_TRUE(entries.isEmpty()) << c.typed.toStdString();
        }
    }
}

TEST_F(EkranPageTest, shouldRefuseAVolumeTheStationCannotUse)
{
    // 101 is one above the upper limit and 100 is the limit itself; the lower limit, 0, is
    // accepted in shouldSaveTheChangedSettings. An emptied field is refused, not read as the
    // default of 80.
    const struct {
        QString typed;
        bool accepted;
    } cases[] = {{QStringLiteral("101"), false}, {QString(), false}, {QStringLiteral("100"), true}};
    for (const auto& c : cases) {
        loadFrom(QString());
        ReplaceText(find<QLineEdit>("Ed_SesDuzeyi"), c.typed);
        QList<sorvelin::SettingEntry> entries;
        const QString refused = collect(entries);
        if (c.accepted) {
            EXPECT_EQ(refused, QString()) << c.typed.toStdString();
            EXPECT_EQ(byKey(entries), (Entries{{QStringLiteral("sesduzeyi"), c.typed}}));
        } else {
            EXPECT_EQ(refused, QStringLiteral("Ses düzeyi 0 ile 100 arasında bir tam sayı olmalı."))
                << c.typed.toStdString();
            EXPECT_TRUE(entries.isEmpty()) << c.typed.toStdString();
        }
    }
}

// Dark hours differ from the picture time and the volume: an unreadable value from the file is not
// replaced by a default but shown as written, and it blocks the save even when untouched, until
// someone corrects or clears it.
TEST_F(EkranPageTest, shouldShowDarkHoursAsWrittenAndRefuseWhatTheStationCannotRead)
{
    // The message quotes the range that failed, here "22-08", which lacks the minutes, and ends
    // with the rule. That ending is taken from DarkHoursRule(), so a change of its wording needs
    // no change here.
    const QString refusedRange = QStringLiteral("Ekran kapalı saatleri okunamadı: “22-08” içinde SS:DD biçiminde "
                                                "olmayan ya da 00:00-24:00 dışında bir saat var. ") +
                                 sorvelin::ekran::DarkHoursRule();
    // The corrected value shows what is accepted: a range may run past midnight (22:00-08:00),
    // several are separated by commas, and the spaces around the typed text are dropped before
    // saving. A range whose ends are equal, such as 00:00-00:00, is refused with its own reason.
    const struct {
        const char* what;
        QString settings;
        QString shown;
        std::optional<QString> typed; // nullopt: left as loaded
        QString refused;
        Entries saved;
    } cases[] = {
        {"absent, left alone", QString(), QString(), std::nullopt, QString(), {}},
        {"readable, left alone", QStringLiteral("[Ekran]\nekrankapali= 22:00-08:00 \n"),
         QStringLiteral("22:00-08:00"), std::nullopt, QString(), {}},
        {"unreadable, left alone", QStringLiteral("[Ekran]\nekrankapali=22-08\n"), QStringLiteral("22-08"),
         std::nullopt, refusedRange, {}},
        {"unreadable, put right", QStringLiteral("[Ekran]\nekrankapali=22-08\n"), QStringLiteral("22-08"),
         QStringLiteral(" 22:00-08:00, 12:30-13:30 "), QString(),
         {{QStringLiteral("ekrankapali"), QStringLiteral("22:00-08:00, 12:30-13:30")}}},
        {"unreadable, cleared", QStringLiteral("[Ekran]\nekrankapali=22-08\n"), QStringLiteral("22-08"), QString(),
         QString(), {{QStringLiteral("ekrankapali"), QString()}}},
        {"typed unreadable", QString(), QString(), QStringLiteral("22-08"), refusedRange, {}},
        {"typed with equal ends", QString(), QString(), QStringLiteral("00:00-00:00"),
         QStringLiteral("Ekran kapalı saatleri okunamadı: “00:00-00:00” aralığının başı ile sonu aynı. ") +
             sorvelin::ekran::DarkHoursRule(),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        loadFrom(c.settings);
        auto* edit = find<QLineEdit>("Ed_EkranKapali");
        EXPECT_EQ(edit->text(), c.shown);
        // Asks whether the case types at all, not whether the text is empty. "unreadable, cleared"
        // holds an empty string, so it does run ReplaceText, deletes "22-08" and saves the key
        // with an empty value.
        if (c.typed)
            ReplaceText(edit, *c.typed);
        QList<sorvelin::SettingEntry> entries;
        EXPECT_EQ(collect(entries), c.refused);
        // On a refusal the expected map is empty, so this also checks that a refused value adds no
        // entry.
        EXPECT_EQ(byKey(entries), c.saved);
    }
}

// An unusable turn is handled unlike the other settings: the page shows 0° for it and saves that
// even when nobody touched the box. A usable value with spaces, such as " 270 ", is left alone.
TEST_F(EkranPageTest, shouldOfferTheFourTurnsAndPutRightOneTheStationCannotUse)
{
    const struct {
        const char* what;
        QString settings;
        QString shown;
        std::optional<QString> chosen; // nullopt: left as loaded
        Entries saved;
    } cases[] = {
        {"absent, left alone", QString(), QStringLiteral("0°"), std::nullopt, {}},
        {"absent, turned",
         QString(),
         QStringLiteral("0°"),
         QStringLiteral("180°"),
         {{QStringLiteral("dondur"), QStringLiteral("180")}}},
        {"set, left alone",
         QStringLiteral("[Ekran]\ndondur= 270 \n"),
         QStringLiteral("270°"),
         std::nullopt,
         {}},
        {"set, turned back",
         QStringLiteral("[Ekran]\ndondur=90\n"),
         QStringLiteral("90°"),
         QStringLiteral("0°"),
         {{QStringLiteral("dondur"), QStringLiteral("0")}}},
        // Shown as what the station does with it, and saved so, which ends its journal line at every start.
        {"unusable, left alone",
         QStringLiteral("[Ekran]\ndondur=45\n"),
         QStringLiteral("0°"),
         std::nullopt,
         {{QStringLiteral("dondur"), QStringLiteral("0")}}},
        {"unusable, turned",
         QStringLiteral("[Ekran]\ndondur=dik\n"),
         QStringLiteral("0°"),
         QStringLiteral("90°"),
         {{QStringLiteral("dondur"), QStringLiteral("90")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        loadFrom(c.settings);
        auto* combo = find<QComboBox>("Ed_Dondur");
        // Gathered anew in each case because the page is loaded six times: a load that added its
        // items again would show up here as more than four.
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        EXPECT_EQ(offered, (QStringList{QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"),
                                        QStringLiteral("270°")}));
        EXPECT_EQ(combo->currentText(), c.shown);
        // findText returns -1 for a text that is not offered, which would clear the selection, so
        // the chosen texts must match the items exactly, degree sign included.
        if (c.chosen)
            combo->setCurrentIndex(combo->findText(*c.chosen));
        QList<sorvelin::SettingEntry> entries;
        EXPECT_EQ(collect(entries), QString());
        // The degree sign belongs to the display only: choosing "180°" saves "180".
        EXPECT_EQ(byKey(entries), c.saved);
    }
}

// Each folder's button fills its own edit, the campaign pictures' and the products'.
TEST_F(EkranPageTest, shouldTakeThePictureFolderFromThePicker)
{
    // Each row names the field its button must fill and the one it must leave empty, so two
    // buttons wired to the same field would fail.
    const struct {
        const char* button;
        const char* edit;
        const char* other;
    } folders[] = {{"Ed_ResimKlasoruButton", "Ed_ResimKlasoru", "Ed_UrunResimleri"},
                   {"Ed_UrunResimleriButton", "Ed_UrunResimleri", "Ed_ResimKlasoru"}};
    for (const auto& f : folders) {
        SCOPED_TRACE(f.button);
        loadFrom(QString());
        std::optional<QString> answer = QStringLiteral("/srv/resimler");
        // The picker holds the answer by reference, so changing the variable changes what the next
        // click gets. It is declared after the answer and so is destroyed first; no picker remains
        // that refers to a dead variable.
        PickerAnswers picker([&answer](QWidget*) { return answer; });
        auto* button = find<QToolButton>(f.button);
        EXPECT_EQ(button->text(), QStringLiteral("…"));
        // Without focus of its own, the button leaves the focus where it was when it is clicked
        // and is skipped by the Tab key.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(find<QLineEdit>(f.edit)->text(), QStringLiteral("/srv/resimler"));
        EXPECT_EQ(find<QLineEdit>(f.other)->text(), QString());
        // A picker that returns nothing stands for a cancelled choice, and the folder already in
        // the field has to survive it.
        answer.reset(); // cancelled
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(find<QLineEdit>(f.edit)->text(), QStringLiteral("/srv/resimler"));
    }
}

// What the page saves for the PIN, by what is stored and what staff do.
struct PinCase {
    // Also becomes the last part of the test's name, so it must be unique among the cases and hold
    // only letters, digits or underscores.
    const char* name;
    QString stored;
    QString pin, repeat;
    bool clear;
    QString stateText;
    // Nothing means no entry for the PIN, so the stored value stays. Cleared means an entry with
    // an empty value, which removes it. Hash means an entry with a new hash, and Refused a message
    // with no entries at all.
    enum { Nothing, Hash, Cleared, Refused } outcome;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of PinCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const PinCase& c, std::ostream* os)
{
    *os << c.name;
}

class EkranPagePinTest : public EkranPageTest, public ::testing::WithParamInterface<PinCase> {};

// Follows one path for each case: load the stored value, check the state shown, type, perhaps tick
// the removal box, collect, then judge by the expected outcome. A stored PIN may change only
// through a new PIN or the removal box.
TEST_P(EkranPagePinTest, shouldSaveANewPinOnlyAsAHashAndNeverLoseAnUnreadableOne)
{
    const PinCase& c = GetParam();
    loadFrom(QStringLiteral("[Ekran]\nayarsifresi=%1\n").arg(c.stored));
    EXPECT_EQ(find<QLabel>("LB_SifreDurumu")->text(), c.stateText);
    typePin(c.pin, c.repeat);
    // The box is unticked after a load, so one click ticks it.
    if (c.clear)
        QTest::mouseClick(find<QCheckBox>("CB_SifreyiKaldir"), Qt::LeftButton);

    QList<sorvelin::SettingEntry> entries;
    const QString refused = collect(entries);
    const Entries saved = byKey(entries);
    const auto pin = saved.find(QStringLiteral("ayarsifresi"));
    switch (c.outcome) {
    case PinCase::Nothing:
        EXPECT_EQ(refused, QString());
        // The missing entry is the point: even an empty value here would wipe the stored PIN,
        // including one the page cannot read.
        EXPECT_EQ(pin, saved.end());
        break;
    case PinCase::Hash:
        EXPECT_EQ(refused, QString());
        ASSERT_NE(pin, saved.end());
        EXPECT_FALSE(pin->second.contains(c.pin));
        EXPECT_TRUE(pin->second.startsWith(QStringLiteral("pbkdf2-sha256$")));
        // The hash is checked by verifying the PIN against it, so the test needs no fixed expected
        // string.
        EXPECT_TRUE(sorvelin::kilit::CheckPin(pin->second, c.pin));
        break;
    case PinCase::Cleared:
        EXPECT_EQ(refused, QString());
        // The entry must exist and be empty; a missing one would leave the old PIN in force.
        ASSERT_NE(pin, saved.end());
        EXPECT_EQ(pin->second, QString());
        break;
    case PinCase::Refused:
        // Only the presence of a reason is checked, because this outcome covers two different
        // ones: fields that differ and a PIN that is too short.
        EXPECT_FALSE(refused.isEmpty());
        EXPECT_TRUE(entries.isEmpty());
        break;
    }
}

const QString kNoPinText = QStringLiteral("Ayar şifresi yok: ayarlar şifresiz açılır.");
const QString kSetText = QStringLiteral("Ayar şifresi tanımlı.");
const QString kUnreadableText =
    QStringLiteral("Kayıtlı ayar şifresi okunamıyor: yeni bir şifre girin ya da şifreyi kaldırın.");

// 135 is refused where the four digits 1357 are accepted. "unreadableCleared" stores the bare
// digits 2468: a PIN in plain text is not a hash, so the page reports it as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, EkranPagePinTest,
    ::testing::Values(
        PinCase{
            "setFirst", {}, QStringLiteral("1357"), QStringLiteral("1357"), false, kNoPinText, PinCase::Hash},
        PinCase{"change", kStored2468, QStringLiteral("97531"), QStringLiteral("97531"), false, kSetText,
                PinCase::Hash},
        PinCase{"keep", kStored2468, {}, {}, false, kSetText, PinCase::Nothing},
        PinCase{"clear", kStored2468, {}, {}, true, kSetText, PinCase::Cleared},
        PinCase{"differ", kStored2468, QStringLiteral("1357"), QStringLiteral("1358"), false, kSetText,
                PinCase::Refused},
        PinCase{"tooShort",
                {},
                QStringLiteral("135"),
                QStringLiteral("135"),
                false,
                kNoPinText,
                PinCase::Refused},
        PinCase{"unreadableKept", kTampered, {}, {}, false, kUnreadableText, PinCase::Nothing},
        PinCase{"unreadableReplaced", kTampered, QStringLiteral("8642"), QStringLiteral("8642"), false,
                kUnreadableText, PinCase::Hash},
        PinCase{
            "unreadableCleared", QStringLiteral("2468"), {}, {}, true, kUnreadableText, PinCase::Cleared}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Through the dialog ---------------------------------------------------------------------------

class EkranPageDialogTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    TempStation station;
    QTemporaryDir firm; // the data folder: the dialog lists it, nothing opens it
    FakeShop shop;

    // Serves both as the starting file and, after a save, as the text the file must still begin
    // with. The password is in it, so take care where it is printed.
    QString databaseSettings() const { return SettingsText::atServer(FakeShop::kNoServerPort, kEkranPagePassword, firm.path()); }

    void start(const QString& extra)
    {
        station.writeSettings(databaseSettings() + extra);
    }

    // Returns the dialog's result, which the tests below expect to be 1 after a save with F2 and 2
    // after Escape. The callback has to close the dialog itself.
    int openDialog(const std::function<void(TfrAyarlar&)>& whileOpen)
    {
        return sorvelin::test::RunModal<TfrAyarlar>(
            [this] { return sorvelin::ShowSettingsDialog(shop, nullptr); }, whileOpen);
    }

    // Expects the page to be the second tab and checks the captions first, so a change in the tab
    // order fails here with a clear reason instead of in a later widget lookup.
    static QWidget* showEkranPage(TfrAyarlar& dialog)
    {
        auto* pages = widget<QTabWidget>(dialog, "pc_Sayfalar");
        EXPECT_EQ(pages->tabText(0), QStringLiteral("Veritabanı"));
        EXPECT_EQ(pages->tabText(1), QStringLiteral("Ekran"));
        pages->setCurrentIndex(1);
        return pages->currentWidget();
    }
};

TEST_F(EkranPageDialogTest, shouldSaveThePageWithTheOthersOnF2AndShowItOnReopening)
{
    start(QString());
    const int saved = openDialog([](TfrAyarlar& dialog) {
        QWidget* page = showEkranPage(dialog);
        QTest::keyClick(widget<QCheckBox>(*page, "Ed_TamEkran"), Qt::Key_Space);
        ReplaceText(widget<QLineEdit>(*page, "Ed_YeniSifre"), QStringLiteral("2468"));
        ReplaceText(widget<QLineEdit>(*page, "Ed_YeniSifreTekrar"), QStringLiteral("2468"));
        // Pressed while the event goes to a PIN field, so the key must work from inside the page
        // and save all pages, not only the one in front.
        QTest::keyClick(widget<QLineEdit>(*page, "Ed_YeniSifreTekrar"), Qt::Key_F2);
    });
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    const QString file = station.readSettings();
    // The database settings must come through unchanged at the head of the file, with [Ekran]
    // added after them.
    EXPECT_TRUE(file.startsWith(databaseSettings())) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("[Ekran]"))) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("2468"))) << file.toStdString();
    // Reads the hash back through the program's own reader, so writing and reading have to agree.
    // The check above makes sure the PIN itself did not reach the file.
    EXPECT_TRUE(sorvelin::kilit::CheckPin(sorvelin::kilit::ReadSettingsPinHash(), QStringLiteral("2468")));
    EXPECT_EQ(
        TrimControl(ReadSetting(kSettingsBaseName, QStringLiteral("Ekran"), QStringLiteral("tamekran"))),
        QStringLiteral("E"));

    // Reopened, nothing typed lingers and the page says a PIN is set.
    const int reopened = openDialog([](TfrAyarlar& dialog) {
        QWidget* page = showEkranPage(dialog);
        EXPECT_TRUE(widget<QCheckBox>(*page, "Ed_TamEkran")->isChecked());
        EXPECT_EQ(widget<QLabel>(*page, "LB_SifreDurumu")->text(), kSetText);
        EXPECT_EQ(widget<QLineEdit>(*page, "Ed_YeniSifre")->text(), QString());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(reopened, 2);
}

TEST_F(EkranPageDialogTest, shouldShowARefusalOnThePageWriteNothingAndStayOpen)
{
    start(SettingsText().set(QStringLiteral("Ekran"), QStringLiteral("ayarsifresi"), kStored2468));
    const QString before = station.readSettings();
    const int result = openDialog([this](TfrAyarlar& dialog) {
        QWidget* page = showEkranPage(dialog);
        auto* pages = widget<QTabWidget>(dialog, "pc_Sayfalar");
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Server"), QStringLiteral("baska-sunucu"));
        ReplaceText(widget<QLineEdit>(*page, "Ed_YeniSifre"), QStringLiteral("1357"));
        ReplaceText(widget<QLineEdit>(*page, "Ed_YeniSifreTekrar"), QStringLiteral("1358"));
        // Goes back to the first page before saving, so that the dialog has to bring the refusing
        // page forward by itself; the check of currentWidget below relies on this.
        pages->setCurrentIndex(0);
        QTest::keyClick(widget<QLineEdit>(dialog, "Ed_Server"), Qt::Key_F2);
        EXPECT_EQ(messages.shown, QStringList{QStringLiteral("İki şifre aynı değil.")});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(pages->currentWidget(), page);
        // A refusal must not cost staff their other edits: the server name typed on the database
        // page is still there.
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_Server")->text(), QStringLiteral("baska-sunucu"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
    // The server name was a valid change, yet it is not written either: one page's refusal stops
    // the save of all pages.
    EXPECT_EQ(station.readSettings(), before);
}

} // namespace
