// SPDX-License-Identifier: MIT
// The settings dialog driven as staff use it: what it shows when it opens, the database list, saving,
// closing without saving, the failure paths, and input that arrives while a folder is being listed.
#include "Ayarlar/Ayarlar.h"
#include "Ayarlar/AyarlarTestHelpers.h"
#include "support/FakeShop.h"
#include "platform/ErrorHandler.h"
#include "support/ModalDialog.h"
#include "support/TestSupport.h"
#include "uSabitTanim/PriceHeadings.h"
#include "uSabitTanim/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

using sorvelin::FolderPicker;
using sorvelin::SetFolderPicker;
using sorvelin::ShowSettingsDialog;
using sorvelin::StripExtension;
using sorvelin::test::MessageRecorder;
using sorvelin::test::FakeShop;
using sorvelin::test::TempStation;

using sorvelin::test::kCaptionEdits;
using sorvelin::test::kShowBoxes;
using sorvelin::test::PickerAnswers;
using sorvelin::test::OpenSettingsDialog;
using sorvelin::test::ReplaceText;
using sorvelin::test::TypeText;
using sorvelin::test::widget;

namespace {

namespace fs = std::filesystem;

QComboBox* databaseList(const QWidget& dialog)
{
    return widget<QComboBox>(dialog, "Ed_VeritabaniAdi");
}

QStringList listItems(const QWidget& dialog)
{
    QStringList items;
    const QComboBox* combo = databaseList(dialog);
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

const std::array<const char*, 6> kCaptionLabels = {"LB_Fiyat",  "LB_Fiyat1", "LB_Fiyat2",
                                                   "LB_Fiyat3", "LB_Fiyat4", "LB_Fiyat5"};

int runModal(const std::function<int()>& exec, const std::function<void(TfrAyarlar&)>& whileOpen)
{
    return sorvelin::test::RunModal<TfrAyarlar>(exec, whileOpen);
}

void touch(const fs::path& file)
{
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Names the listing should show, in the order the file system enumerates the folder.
QStringList inEnumerationOrder(const QString& folder, const std::set<QString>& listed)
{
    QStringList names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(folder.toStdString()))) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        if (listed.count(name) != 0)
            names << name.left(name.size() - 4);
    }
    return names;
}

// ---- StripExtension ----------------------------------------------------------------------------

TEST(StripExtensionTest, shouldDropOnlyAThreeLetterExtension)
{
    const struct {
        const char* name;
        const char* stripped;
    } cases[] = {
        {"Firma1.FDB", "Firma1"},
        {"a.fdb", "a"},
        {".FDB", ".FDB"},
        {"x.FD", "x.FD"},
        {"abcde", "abcde"},
        {"", ""},
        {"yedek.fdb.bak", "yedek.fdb"},
        {"a.b.c", "a"},
        {"ab.cd", "ab.cd"},
        {"Şube.FDB", "Şube"},
        {"ab.FDBX", "ab.FDBX"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.stripped)) << c.name;
}

// ---- The database list -------------------------------------------------------------------------

enum class Kind { File, Folder, LinkToFile, LinkToFolder, BrokenLink };

struct Entry {
    const char* name;
    Kind kind = Kind::File;
};

struct ListCase {
    const char* what;
    std::vector<Entry> entries;
    std::set<QString> listed; // file names expected in the list
};

class DatabaseListTest : public ::testing::TestWithParam<ListCase> {
protected:
    MessageRecorder messages;
    QTemporaryDir dir;

    void build(const std::vector<Entry>& entries)
    {
        const fs::path root(dir.path().toStdString());
        fs::create_directory(root / "Hedef");
        touch(root / "Hedef" / "hedef.dat");
        for (const Entry& e : entries) {
            const fs::path path = root / fs::path(std::string(e.name));
            switch (e.kind) {
            case Kind::File:
                touch(path);
                break;
            case Kind::Folder:
                fs::create_directory(path);
                break;
            case Kind::LinkToFile:
                fs::create_symlink(root / "Hedef" / "hedef.dat", path);
                break;
            case Kind::LinkToFolder:
                fs::create_directory_symlink(root / "Hedef", path);
                break;
            case Kind::BrokenLink:
                fs::create_symlink(root / "yok.dat", path);
                break;
            }
        }
    }
};

const ListCase kListCases[] = {
    {"mixed folder",
     {{"Firma1.FDB"},
      {"FIRMALAR.FDB"},
      {"rapordizayn.fdb"},
      {"Yedek.fdb"},
      {"fırmalar.fdb"},
      {"Şube.Fdb"},
      {"Eski.FDB", Kind::Folder},
      {".Gizli.FDB"},
      {"notlar.txt"},
      {"Firma2.FDB.bak"},
      {"FDB"},
      {"Bağlı.FDB", Kind::LinkToFile},
      {"Klasör.FDB", Kind::LinkToFolder},
      {"Kırık.FDB", Kind::BrokenLink}},
     {"Firma1.FDB", "Yedek.fdb", "Şube.Fdb", "Bağlı.FDB"}},
    {"only the firms database", {{"FIRMALAR.FDB"}}, {}},
    {"no database files", {{"okubeni.txt"}, {"Arşiv.FDB", Kind::Folder}}, {}},
};

TEST_P(DatabaseListTest, shouldListPlainDatabaseFilesInEnumerationOrderFromTheFolderButton)
{
    const ListCase& c = GetParam();
    ASSERT_TRUE(dir.isValid());
    build(c.entries);
    PickerAnswers picker([&](QWidget*) { return std::optional<QString>(dir.path()); });

    FakeShop shop;
    TfrAyarlar dialog(shop);
    // A name typed before listing stays as typed.
    databaseList(dialog)->setEditText(QStringLiteral("Elle"));
    widget<QToolButton>(dialog, "Ed_VeritabaniKlasoruButton")->click();

    EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_VeritabaniKlasoru")->text(), dir.path());
    EXPECT_EQ(listItems(dialog), inEnumerationOrder(dir.path(), c.listed)) << c.what;
    EXPECT_EQ(databaseList(dialog)->currentText(), QStringLiteral("Elle"));
    EXPECT_TRUE(messages.shown.isEmpty());
}

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.what;
}

INSTANTIATE_TEST_SUITE_P(Folders, DatabaseListTest, ::testing::ValuesIn(kListCases));

TEST(DatabaseListButtonTest, shouldReplaceTheListForANewFolderAndChangeNothingOnCancel)
{
    MessageRecorder messages;
    QTemporaryDir first;
    QTemporaryDir second;
    touch(fs::path(first.path().toStdString()) / "Bir.FDB");
    touch(fs::path(second.path().toStdString()) / "Iki.FDB");

    std::vector<std::optional<QString>> answers = {first.path(), second.path(), std::nullopt,
                                                   first.path() + QStringLiteral("/yok"),
                                                   first.path() + QStringLiteral("/Bir.FDB")};
    std::size_t asked = 0;
    PickerAnswers picker([&](QWidget*) { return answers.at(asked++); });

    FakeShop shop;
    TfrAyarlar dialog(shop);
    auto* folder = widget<QLineEdit>(dialog, "Ed_VeritabaniKlasoru");
    auto* button = widget<QToolButton>(dialog, "Ed_VeritabaniKlasoruButton");

    button->click();
    EXPECT_EQ(listItems(dialog), QStringList{QStringLiteral("Bir")});
    button->click();
    EXPECT_EQ(listItems(dialog), QStringList{QStringLiteral("Iki")});

    // Cancelled: folder text and list stay.
    button->click();
    EXPECT_EQ(folder->text(), second.path());
    EXPECT_EQ(listItems(dialog), QStringList{QStringLiteral("Iki")});

    // A folder that is gone, and a file given as the folder: an empty list, no message.
    button->click();
    EXPECT_TRUE(listItems(dialog).isEmpty());
    button->click();
    EXPECT_TRUE(listItems(dialog).isEmpty());
    EXPECT_EQ(asked, answers.size());
    EXPECT_TRUE(messages.shown.isEmpty());

    // Typing a folder does not list it; only the button does.
    ReplaceText(folder, first.path());
    EXPECT_TRUE(listItems(dialog).isEmpty());
}

// ---- The dialog over a station and its firm database -------------------------------------------

const QStringList kHeadingKeys = {
    QStringLiteral("fiyatbaslik0"), QStringLiteral("fiyatbaslik1"), QStringLiteral("fiyatbaslik2"),
    QStringLiteral("fiyatbaslik3"), QStringLiteral("fiyatbaslik4"), QStringLiteral("fiyatbaslik5"),
    QStringLiteral("fiyatgoster0"), QStringLiteral("fiyatgoster1"), QStringLiteral("fiyatgoster2"),
    QStringLiteral("fiyatgoster3"), QStringLiteral("fiyatgoster4"), QStringLiteral("fiyatgoster5")};

using Values = std::map<QString, QString>;

// The data folder of a station whose store is in memory: the dialog lists its files, nothing opens them.
struct DataFolder {
    QTemporaryDir dir;
    DataFolder() { createSibling(QStringLiteral("FIRMA1.FDB")); }
    QString folder() const { return dir.path(); }
    void createSibling(const QString& fileName) const
    {
        QFile file(dir.filePath(fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
    }
};

class SettingsDialogTest : public ::testing::Test {
protected:
    MessageRecorder messages;
    TempStation station;
    DataFolder firm;
    FakeShop shop;

    // A whole settings file: the fifteen keys the dialog writes among others it must leave alone.
    QString settingsText(const Values& values) const
    {
        QString text = QStringLiteral("; Sorvelin istasyonu\n"
                                      "[DatabaseName]\n"
                                      "server=%1\n"
                                      "datayolu=%2\n"
                                      "veritabaniadi=%3\n"
                                      "username=%4\n"
                                      "password=%5\n"
                                      "port=%6\n"
                                      "\n"
                                      "[genel]\n"
                                      "bolgedil_kontrol_et=H\n"
                                      "\n"
                                      "[Sorvelin]\n")
                           .arg(values.at(QStringLiteral("server")), values.at(QStringLiteral("datayolu")),
                                values.at(QStringLiteral("veritabaniadi")), QStringLiteral("SYSDBA"),
                                QStringLiteral("gizli-Parola-815"))
                           .arg(FakeShop::kNoServerPort);
        for (const QString& key : kHeadingKeys)
            text += key + u'=' + values.at(key) + u'\n';
        text += QStringLiteral("; elle eklenen\n\n[OndalikHane]\nfiyathanesi=2\n");
        return text;
    }

    Values startValues() const
    {
        Values v = {{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("datayolu"), firm.folder()},
                    {QStringLiteral("veritabaniadi"), QStringLiteral("FIRMA1")}};
        for (const QString& key : kHeadingKeys)
            v[key] = QString();
        return v;
    }

    void startStation(const Values& values, const QString& more = {})
    {
        station.writeSettings(settingsText(values) + more);
    }

    // The shop's constants row: its captions, and E for each list price whose flag says so.
    void shopRow(std::array<QString, 6> captions, const QString& flags)
    {
        shop.shopHeadings.captions = std::move(captions);
        for (std::size_t i = 1; i < 6; ++i)
            shop.shopHeadings.shown[i] = flags.size() > qsizetype(i) && flags.at(qsizetype(i)) == u'E';
    }
};

TEST_F(SettingsDialogTest, shouldOpenShowingTheSettingsTheHeadingsAndTheList)
{
    shopRow({QStringLiteral("Perakende"), QStringLiteral("Toptan"), QStringLiteral("Kredi")}, QStringLiteral("-EHE"));
    firm.createSibling(QStringLiteral("FIRMALAR.FDB"));
    Values values = startValues();
    values[QStringLiteral("server")] = QStringLiteral("  ") + QStringLiteral("127.0.0.1") + QStringLiteral("\t");
    values[QStringLiteral("veritabaniadi")] = QStringLiteral(" FIRMA1 ");
    values[QStringLiteral("fiyatbaslik2")] = QStringLiteral("  Kartlı  ");
    values[QStringLiteral("fiyatgoster0")] = QStringLiteral("H");
    values[QStringLiteral("fiyatgoster3")] = QStringLiteral("h");
    startStation(values);

    const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ayarlar"));
        // The design's size, and the page tabs above it.
        EXPECT_EQ(dialog.width(), 611);
        EXPECT_EQ(dialog.height(), 417 + dialog.findChild<QTabWidget*>()->tabBar()->height());
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_Server")->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_VeritabaniKlasoru")->text(), firm.folder());
        EXPECT_EQ(databaseList(dialog)->currentText(), QStringLiteral("FIRMA1"));
        EXPECT_EQ(listItems(dialog), QStringList{QStringLiteral("FIRMA1")});

        const QStringList captions = {QStringLiteral("Perakende"), QStringLiteral("Toptan"),
                                      QStringLiteral("Kartlı"),    QStringLiteral("Fiyatı3"),
                                      QStringLiteral("Fiyatı4"),   QStringLiteral("Fiyatı5")};
        const std::array<bool, 6> flags = {false, true, false, false, false, false};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(widget<QLabel>(dialog, kCaptionLabels[i])->text(), captions[int(i)]) << i;
            EXPECT_EQ(widget<QLineEdit>(dialog, kCaptionEdits[i])->text(), captions[int(i)]) << i;
            EXPECT_EQ(widget<QCheckBox>(dialog, kShowBoxes[i])->isChecked(), flags[i]) << i;
        }

        // Editing a caption leaves its label as loaded.
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Fiyat1"), QStringLiteral("Bayi"));
        EXPECT_EQ(widget<QLabel>(dialog, "LB_Fiyat1")->text(), QStringLiteral("Toptan"));
        // Enter in an edit is not a save: neither button is the dialog's default.
        widget<QLineEdit>(dialog, "Ed_Fiyat1")->setFocus();
        QTest::keyClick(widget<QLineEdit>(dialog, "Ed_Fiyat1"), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(widget<QPushButton>(dialog, "cxButton1"), Qt::LeftButton);
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
}

TEST_F(SettingsDialogTest, shouldSaveExactlyTheFifteenKeysAsTypedAndReopenWithThem)
{
    shopRow({QString(), QStringLiteral("Toptan")}, QStringLiteral("--E"));
    Values values = startValues();
    values[QStringLiteral("fiyatbaslik0")] = QStringLiteral("Perakende");
    values[QStringLiteral("fiyatgoster5")] = QStringLiteral("E");
    startStation(values);

    const int saved = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Server"), QStringLiteral("  sunucu "));
        ReplaceText(widget<QLineEdit>(dialog, "Ed_VeritabaniKlasoru"), QStringLiteral("/elle/klasör"));
        ReplaceText(databaseList(dialog), QStringLiteral("Yedek"));
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Fiyat2"), QString());
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Fiyat3"), QStringLiteral(" Kartlı "));
        QTest::mouseClick(widget<QCheckBox>(dialog, "Ed_Goster0"), Qt::LeftButton);
        QTest::mouseClick(widget<QCheckBox>(dialog, "Ed_Goster4"), Qt::LeftButton);
        // A typed folder is saved, but the list still shows the folder the dialog opened with.
        EXPECT_EQ(listItems(dialog), QStringList{QStringLiteral("FIRMA1")});
        // F2 from inside an edit, not from the button.
        QTest::keyClick(widget<QLineEdit>(dialog, "Ed_Fiyat3"), Qt::Key_F2);
    });
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();

    Values expected = values;
    expected[QStringLiteral("server")] = QStringLiteral("  sunucu ");
    expected[QStringLiteral("datayolu")] = QStringLiteral("/elle/klasör");
    expected[QStringLiteral("veritabaniadi")] = QStringLiteral("Yedek");
    const QStringList captions = {
        QStringLiteral("Perakende"), QStringLiteral("Toptan"),  QString(),
        QStringLiteral(" Kartlı "),  QStringLiteral("Fiyatı4"), QStringLiteral("Fiyatı5")};
    const QStringList flags = {QStringLiteral("H"), QStringLiteral("H"), QStringLiteral("E"),
                               QStringLiteral("H"), QStringLiteral("E"), QStringLiteral("E")};
    for (int i = 0; i < 6; ++i) {
        expected[QStringLiteral("fiyatbaslik%1").arg(i)] = captions[i];
        expected[QStringLiteral("fiyatgoster%1").arg(i)] = flags[i];
    }
    EXPECT_EQ(station.readSettings(), settingsText(expected));

    // Reopened, it reads the file anew (the data module keeps its own connection settings).
    const int reopened = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_Server")->text(), QStringLiteral("sunucu"));
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_VeritabaniKlasoru")->text(), QStringLiteral("/elle/klasör"));
        EXPECT_EQ(databaseList(dialog)->currentText(), QStringLiteral("Yedek"));
        EXPECT_TRUE(listItems(dialog).isEmpty());
        const QStringList shown = {QStringLiteral("Perakende"), QStringLiteral("Toptan"),
                                   QStringLiteral("Fiyatı2"),   QStringLiteral("Kartlı"),
                                   QStringLiteral("Fiyatı4"),   QStringLiteral("Fiyatı5")};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(widget<QLineEdit>(dialog, kCaptionEdits[i])->text(), shown[int(i)]) << i;
            EXPECT_EQ(widget<QCheckBox>(dialog, kShowBoxes[i])->isChecked(), flags[int(i)] == u'E') << i;
        }
        QTest::keyClick(widget<QLineEdit>(dialog, "Ed_Server"), Qt::Key_Escape);
    });
    EXPECT_EQ(reopened, 2);
}

// Every way of leaving without a save: nothing written, cancel reported.
struct CloseWay {
    const char* what;
    std::function<void(TfrAyarlar&)> close;
};

void PrintTo(const CloseWay& way, std::ostream* out)
{
    *out << way.what;
}

class ClosingWithoutSaveTest : public SettingsDialogTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ClosingWithoutSaveTest, shouldWriteNothingAndReportCancel)
{
    startStation(startValues());
    const QString before = station.readSettings();

    const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Fiyat"), QStringLiteral("Değişti"));
        QTest::mouseClick(widget<QCheckBox>(dialog, "Ed_Goster2"), Qt::LeftButton);
        GetParam().close(dialog);
    });
    EXPECT_EQ(result, 2) << GetParam().what;
    EXPECT_EQ(station.readSettings(), before);
    EXPECT_TRUE(messages.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingWithoutSaveTest,
    ::testing::Values(CloseWay{"Kapat",
                               [](TfrAyarlar& d) {
                                   QTest::mouseClick(widget<QPushButton>(d, "cxButton1"), Qt::LeftButton);
                               }},
                      CloseWay{"Esc",
                               [](TfrAyarlar& d) {
                                   QTest::keyClick(widget<QLineEdit>(d, "Ed_Fiyat"), Qt::Key_Escape);
                               }},
                      CloseWay{"close box", [](TfrAyarlar& d) { d.windowHandle()->close(); }}));

TEST_F(SettingsDialogTest, shouldShowAFailedWriteAndStayOpen)
{
    startStation(startValues());
    const QString before = station.readSettings();
    ASSERT_TRUE(QFile::setPermissions(station.settingsFile(),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        ReplaceText(widget<QLineEdit>(dialog, "Ed_Server"), QStringLiteral("yeni"));
        QTest::mouseClick(widget<QPushButton>(dialog, "cxButton2"), Qt::LeftButton);

        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown.first().contains(station.folder()) &&
                    messages.shown.first().contains(QStringLiteral("dvayarlar.ini")))
            << messages.shown.first().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.modalResultCode(), 2);
        // Still usable: the typed text is there and the dialog closes normally.
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_Server")->text(), QStringLiteral("yeni"));
        QTest::mouseClick(widget<QPushButton>(dialog, "cxButton1"), Qt::LeftButton);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(station.readSettings(), before);
}

// Without the database the dialog cannot know the shop's headings: it says so in Turkish, shows the price
// rows as the settings file has them (not for changing) and a save leaves them as they were. It used to
// show an English box, then empty captions and unticked boxes, and a save wiped every price setting.
TEST_F(SettingsDialogTest, shouldKeepThePriceSettingsOfTheFileWhenTheDatabaseCannotBeRead)
{
    Values values = startValues();
    values[QStringLiteral("veritabaniadi")] = QStringLiteral("YOK");
    values[QStringLiteral("fiyatbaslik0")] = QStringLiteral("Etiket Fiyatı");
    values[QStringLiteral("fiyatgoster0")] = QStringLiteral("E");
    values[QStringLiteral("fiyatbaslik1")] = QStringLiteral("Toptan");
    values[QStringLiteral("fiyatgoster1")] = QStringLiteral("E");
    values[QStringLiteral("fiyatgoster2")] = QStringLiteral("H");
    startStation(values);
    shop.headingsFail = FakeShop::linkLost();

    const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown.first().startsWith(QStringLiteral("Veritabanı okunamadı: ")))
            << messages.shown.first().toStdString();
        EXPECT_TRUE(messages.shown.first().contains(QStringLiteral("kaydedince değişmez")));
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_Server")->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(widget<QLineEdit>(dialog, "Ed_VeritabaniKlasoru")->text(), firm.folder());
        EXPECT_EQ(databaseList(dialog)->currentText(), QStringLiteral("YOK"));
        // The folder's files, from which the right name is picked.
        EXPECT_TRUE(listItems(dialog).contains(QStringLiteral("FIRMA1"))) << listItems(dialog).join(u',').toStdString();
        const QStringList labels = {QStringLiteral("Etiket Fiyatı"), QStringLiteral("Toptan"),
                                    QStringLiteral("Fiyatı2"),       QStringLiteral("Fiyatı3"),
                                    QStringLiteral("Fiyatı4"),       QStringLiteral("Fiyatı5")};
        const bool shown[] = {true, true, false, false, false, false};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(widget<QLabel>(dialog, kCaptionLabels[i])->text(), labels[int(i)]) << i;
            EXPECT_EQ(widget<QLineEdit>(dialog, kCaptionEdits[i])->text(),
                      values[QStringLiteral("fiyatbaslik%1").arg(i)]) << i;
            EXPECT_EQ(widget<QCheckBox>(dialog, kShowBoxes[i])->isChecked(), shown[i]) << i;
            EXPECT_FALSE(widget<QLineEdit>(dialog, kCaptionEdits[i])->isEnabled()) << i;
            EXPECT_FALSE(widget<QCheckBox>(dialog, kShowBoxes[i])->isEnabled()) << i;
        }
        // A change to the connection is saved; the price rows are not touched.
        widget<QLineEdit>(dialog, "Ed_Server")->setText(QStringLiteral("127.0.0.2"));
        QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_F2);
    });
    EXPECT_EQ(result, 1);

    Values expected = values;
    expected[QStringLiteral("server")] = QStringLiteral("127.0.0.2");
    EXPECT_EQ(station.readSettings(), settingsText(expected));
}

// ---- The "Terazi" page -------------------------------------------------------------------------

// The first page as a save from an empty firm database leaves it: the design's captions, the sales
// price alone shown.
Values savedHeadings(Values values)
{
    values[QStringLiteral("fiyatbaslik0")] = QStringLiteral("Satış Fiyatı");
    values[QStringLiteral("fiyatgoster0")] = QStringLiteral("E");
    for (int i = 1; i < 6; ++i) {
        values[QStringLiteral("fiyatbaslik%1").arg(i)] = QStringLiteral("Fiyatı%1").arg(i);
        values[QStringLiteral("fiyatgoster%1").arg(i)] = QStringLiteral("H");
    }
    return values;
}

TEST_F(SettingsDialogTest, shouldShowTheScaleSettingsAndRefuseLabelsThatCannotBeRead)
{
    const QString terazi = QStringLiteral("[Terazi]\nagirlikonekleri= 28 , 2X\nurunkoduhane=4\ndegerhane=6\n"
                                          "arama=kod\n");
    startStation(startValues(), terazi);
    const QString before = station.readSettings();

    const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        auto* pages = widget<QTabWidget>(dialog, "pc_Sayfalar");
        // The pages in their order: the design's, then the shop floor's; the keyboard turns them from
        // the buttons too.
        ASSERT_EQ(pages->count(), 4);
        QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), 0);
        const QStringList titles = {pages->tabText(0), pages->tabText(1), pages->tabText(2), pages->tabText(3)};
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Veritabanı"), QStringLiteral("Ekran"),
                                       QStringLiteral("Terazi"), QStringLiteral("İzleme")}));
        QWidget* page = pages->widget(2);
        EXPECT_EQ(widget<QLineEdit>(*page, "Ed_AgirlikOnekleri")->text(), QStringLiteral("28 , 2X"));
        EXPECT_EQ(widget<QLineEdit>(*page, "Ed_TutarOnekleri")->text(), QString());
        EXPECT_EQ(widget<QSpinBox>(*page, "Ed_UrunKoduHane")->value(), 4);
        EXPECT_EQ(widget<QSpinBox>(*page, "Ed_DegerHane")->value(), 6);
        EXPECT_EQ(widget<QComboBox>(*page, "Ed_Arama")->currentData().toString(), QStringLiteral("kod"));
        EXPECT_TRUE(widget<QLabel>(*page, "LB_TeraziDurum")->text().contains(QStringLiteral("'2X' geçersiz")));

        // A change on the page has the whole page checked; nothing is saved while a value is wrong.
        const struct {
            const char* edit;
            QString text;
            QString reason;
        } refusals[] = {
            {"Ed_TutarOnekleri", QStringLiteral("29"), QStringLiteral("'2X' geçersiz")},
            {"Ed_AgirlikOnekleri", QStringLiteral("28,27"), QString()},
            {"Ed_UrunKoduHane", QStringLiteral("5"), QStringLiteral("toplamı 10 olmalı")},
            {"Ed_DegerHane", QStringLiteral("5"), QString()},
        };
        for (const auto& r : refusals) {
            pages->setCurrentWidget(page);
            auto* edit = page->findChild<QWidget*>(QLatin1String(r.edit));
            ASSERT_NE(edit, nullptr) << r.edit;
            ReplaceText(edit, r.text);
            if (r.reason.isEmpty())
                continue;
            pages->setCurrentIndex(0);
            QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_F2);
            ASSERT_EQ(messages.shown.size(), 1) << r.edit;
            EXPECT_TRUE(messages.shown.first().contains(r.reason)) << messages.shown.first().toStdString();
            messages.shown.clear();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(pages->currentWidget(), page) << "the page that refused is shown";
            EXPECT_EQ(station.readSettings(), before);
        }
        QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_F2);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    // The changed keys, written as labels read them; "arama" was not touched and stays as it was.
    EXPECT_EQ(station.readSettings().toStdString(),
              (settingsText(savedHeadings(startValues())) +
               QStringLiteral("[Terazi]\nagirlikonekleri=28,27\nurunkoduhane=5\ndegerhane=5\narama=kod\n"
                              "tutaronekleri=29\n"))
                  .toStdString());
}

TEST_F(SettingsDialogTest, shouldSaveTheLookupChoiceAndTurnLabelsOffAgain)
{
    startStation(startValues());
    const auto change = [&](const std::function<void(QWidget&)>& edit) {
        const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
            QWidget* page = widget<QTabWidget>(dialog, "pc_Sayfalar")->widget(2);
            edit(*page);
            QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_F2);
        });
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    };

    change([](QWidget& page) {
        // Labels off: the digit counts need not add up.
        EXPECT_TRUE(widget<QLabel>(page, "LB_TeraziDurum")->text().contains(QStringLiteral("kapalı")));
        ReplaceText(widget<QSpinBox>(page, "Ed_DegerHane"), QStringLiteral("7"));
        auto* arama = widget<QComboBox>(page, "Ed_Arama");
        arama->setCurrentIndex(arama->findData(QStringLiteral("kod")));
    });
    const auto withTerazi = [&](const char* section) {
        return (settingsText(savedHeadings(startValues())) + QString::fromUtf8(section)).toStdString();
    };
    EXPECT_EQ(station.readSettings().toStdString(), withTerazi("[Terazi]\ndegerhane=7\narama=kod\n"));

    change([](QWidget& page) {
        ReplaceText(widget<QSpinBox>(page, "Ed_DegerHane"), QStringLiteral("5"));
        ReplaceText(widget<QLineEdit>(page, "Ed_AgirlikOnekleri"), QStringLiteral(" 28, 28 ,"));
    });
    EXPECT_EQ(station.readSettings().toStdString(),
              withTerazi("[Terazi]\ndegerhane=5\narama=kod\nagirlikonekleri=28\n"));

    change([](QWidget& page) {
        EXPECT_TRUE(widget<QLabel>(page, "LB_TeraziDurum")->text().contains(QStringLiteral("açık")));
        ReplaceText(widget<QLineEdit>(page, "Ed_AgirlikOnekleri"), QString());
    });
    EXPECT_EQ(station.readSettings().toStdString(),
              withTerazi("[Terazi]\ndegerhane=5\narama=kod\nagirlikonekleri=\n"));
}

TEST_F(SettingsDialogTest, shouldOfferTheCampaignPriceByItsCaptionAndWriteItOnlyWhenChanged)
{
    shopRow({QString(), QStringLiteral("Toptan"), QString(), QStringLiteral("Kampanya")}, QString());
    startStation(startValues());
    const auto choose = [&](const std::function<void(QComboBox&)>& pick) {
        const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
            pick(*widget<QComboBox>(dialog, "Ed_IndirimFiyati"));
            QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_F2);
        });
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    };

    choose([](QComboBox& combo) {
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        EXPECT_EQ(items, (QStringList{QStringLiteral("yok"), QStringLiteral("Fiyatı1 (Toptan)"),
                                      QStringLiteral("Fiyatı2"), QStringLiteral("Fiyatı3 (Kampanya)"),
                                      QStringLiteral("Fiyatı4"), QStringLiteral("Fiyatı5")}));
        EXPECT_EQ(combo.currentText(), QStringLiteral("yok"));
    });
    // Left at "yok": a station without campaigns gets no key.
    EXPECT_FALSE(station.readSettings().contains(QStringLiteral("indirimfiyati"), Qt::CaseInsensitive));

    choose([](QComboBox& combo) { combo.setCurrentIndex(3); });
    EXPECT_EQ(sorvelin::ReadPriceSettings().campaignRow, 3U);

    choose([](QComboBox& combo) {
        EXPECT_EQ(combo.currentText(), QStringLiteral("Fiyatı3 (Kampanya)"));
        combo.setCurrentIndex(0);
    });
    EXPECT_EQ(ReadSetting(kSettingsBaseName, QStringLiteral("Sorvelin"), QStringLiteral("indirimfiyati")),
              QStringLiteral("0"));
    EXPECT_EQ(sorvelin::ReadPriceSettings().campaignRow, 0U);
}

// The unit price's box shows the file's birimfiyat and writes it only when it changed, as E or H.
TEST_F(SettingsDialogTest, shouldShowTheUnitPriceChoiceAndWriteItOnlyWhenChanged)
{
    startStation(startValues());
    const auto save = [&](const std::function<void(QCheckBox&)>& tick) {
        const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
            tick(*widget<QCheckBox>(dialog, "Ed_BirimFiyat"));
            QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_F2);
        });
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    };
    const auto written = [] {
        return ReadSetting(kSettingsBaseName, QStringLiteral("Sorvelin"), QStringLiteral("birimfiyat"));
    };

    save([](QCheckBox& box) {
        EXPECT_FALSE(box.isChecked());
        EXPECT_TRUE(box.isEnabled());
    });
    // Left unticked: a station without unit prices gets no key.
    EXPECT_FALSE(station.readSettings().contains(QStringLiteral("birimfiyat"), Qt::CaseInsensitive));

    save([](QCheckBox& box) { QTest::mouseClick(&box, Qt::LeftButton); });
    EXPECT_EQ(written(), QStringLiteral("E"));
    EXPECT_TRUE(sorvelin::ReadPriceSettings().unitPrices);

    save([](QCheckBox& box) {
        EXPECT_TRUE(box.isChecked());
        QTest::keyClick(&box, Qt::Key_Space);
    });
    EXPECT_EQ(written(), QStringLiteral("H"));
    EXPECT_FALSE(sorvelin::ReadPriceSettings().unitPrices);

    // A value written by hand that reads as yes shows ticked and stays as written when left alone.
    startStation(startValues());
    station.writeSettings(station.readSettings().replace(QStringLiteral("; elle eklenen\n"),
                                                         QStringLiteral("birimfiyat=1\n; elle eklenen\n")));
    save([](QCheckBox& box) { EXPECT_TRUE(box.isChecked()); });
    EXPECT_EQ(written(), QStringLiteral("1"));
}

// [Sorvelin] cevrimdisi and cevrimdisisure as the station reads them, written back only when changed.
TEST_F(SettingsDialogTest, shouldShowTheLastKnownPriceAndItsHoursAndWriteThemOnlyWhenChanged)
{
    const auto save = [&](const std::function<void(QCheckBox&, QSpinBox&)>& edit) {
        const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
            edit(*widget<QCheckBox>(dialog, "Ed_Cevrimdisi"), *widget<QSpinBox>(dialog, "Ed_CevrimdisiSure"));
            QTest::keyClick(widget<QPushButton>(dialog, "cxButton2"), Qt::Key_F2);
        });
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
    };
    const auto value = [](const char* key) {
        return ReadSetting(kSettingsBaseName, QStringLiteral("Sorvelin"), QLatin1String(key));
    };

    startStation(startValues());
    save([](QCheckBox& on, QSpinBox& hours) {
        EXPECT_FALSE(on.isChecked());
        EXPECT_EQ(hours.value(), 24);
        EXPECT_FALSE(hours.isEnabled()) << "the hours count only when it is on";
        EXPECT_EQ(hours.minimum(), 1);
        EXPECT_EQ(hours.maximum(), 168);
    });
    EXPECT_FALSE(station.readSettings().contains(QStringLiteral("cevrimdisi"))) << "left off: no key";

    save([](QCheckBox& on, QSpinBox& hours) {
        on.setChecked(true);
        EXPECT_TRUE(hours.isEnabled());
        ReplaceText(&hours, QStringLiteral("8"));
    });
    EXPECT_EQ(value("cevrimdisi"), QStringLiteral("E"));
    EXPECT_EQ(value("cevrimdisisure"), QStringLiteral("8"));

    // Hours written by hand beyond the week show as the station takes them, and stay as written unless
    // changed.
    station.writeSettings(settingsText(startValues())
                              .replace(QStringLiteral("[Sorvelin]\n"),
                                       QStringLiteral("[Sorvelin]\ncevrimdisi=E\ncevrimdisisure=500\n")));
    save([](QCheckBox& on, QSpinBox& hours) {
        EXPECT_TRUE(on.isChecked());
        EXPECT_EQ(hours.value(), 168);
    });
    EXPECT_EQ(value("cevrimdisisure"), QStringLiteral("500"));
    save([](QCheckBox& on, QSpinBox&) { on.setChecked(false); });
    EXPECT_EQ(value("cevrimdisi"), QStringLiteral("H"));
    EXPECT_EQ(value("cevrimdisisure"), QStringLiteral("500"));
}

TEST_F(SettingsDialogTest, shouldTabThroughButtonsThenPriceRowsThenConnection)
{
    startStation(startValues());
    QStringList visited;
    const int result = OpenSettingsDialog(shop, [&](TfrAyarlar& dialog) {
        for (int i = 0; i < 21; ++i) {
            QWidget* focus = QApplication::focusWidget();
            while (focus != nullptr && focus->objectName().isEmpty())
                focus = focus->parentWidget();
            visited << (focus != nullptr ? focus->objectName() : QStringLiteral("-"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Round again to "Kapat": Enter presses the button that has the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "Enter on Kapat left the dialog open";
            dialog.reject();
        }
    });
    EXPECT_EQ(result, 2);
    QStringList expected = {QStringLiteral("cxButton2"), QStringLiteral("cxButton1")};
    for (std::size_t i = 0; i < 6; ++i)
        expected << QString::fromLatin1(kCaptionEdits[i]) << QString::fromLatin1(kShowBoxes[i]);
    // The hours of the last known price are passed over while it is off.
    expected << QStringLiteral("Ed_IndirimFiyati") << QStringLiteral("Ed_BirimFiyat") << QStringLiteral("Ed_Cevrimdisi")
             << QStringLiteral("Ed_Server") << QStringLiteral("Ed_VeritabaniKlasoru")
             << QStringLiteral("Ed_VeritabaniAdi") << QStringLiteral("cxButton2");
    EXPECT_EQ(visited, expected);
}

// ---- Input that arrives while a folder is being listed -----------------------------------------

constexpr int kManyDatabases = 300;

void fillWithDatabases(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i)
        touch(fs::path(folder.toStdString()) /
              QStringLiteral("Firma%1.FDB").arg(i, 4, 10, QLatin1Char('0')).toStdString());
}

TEST_F(SettingsDialogTest, shouldCloseAtOnceWhenClosedWhileTheOpeningListsTheFolder)
{
    fillWithDatabases(firm.folder(), kManyDatabases);
    startStation(startValues());
    const QString before = station.readSettings();

    TfrAyarlar dialog(shop);
    // Due at the first chance to process events, which the opening listing gives after its first
    // file, before exec() has entered its loop.
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    QElapsedTimer clock;
    clock.start();
    const int result = runModal([&] { return dialog.exec(); }, {});
    EXPECT_EQ(result, 2);
    EXPECT_LE(databaseList(dialog)->count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(station.readSettings(), before);
}

// Picks a folder of many databases through the folder button and presses key while its list is being
// built; returns the dialog's modal result.
int pressDuringListing(sorvelin::HeadingsSource& headings, const QString& folder, Qt::Key key)
{
    TfrAyarlar dialog(headings);
    PickerAnswers picker([&](QWidget*) {
        QTimer::singleShot(0, &dialog, [key] { QTest::keyClick(QApplication::focusWidget(), key); });
        return std::optional<QString>(folder);
    });
    const int result =
        runModal([&] { return dialog.exec(); },
                 [](TfrAyarlar& d) { widget<QToolButton>(d, "Ed_VeritabaniKlasoruButton")->click(); });
    EXPECT_LE(databaseList(dialog)->count(), 1);
    return result;
}

TEST_F(SettingsDialogTest, shouldStopTheListingAndCloseWithoutSavingOnEsc)
{
    QTemporaryDir many;
    fillWithDatabases(many.path(), kManyDatabases);
    startStation(startValues());
    const QString before = station.readSettings();
    EXPECT_EQ(pressDuringListing(shop, many.path(), Qt::Key_Escape), 2);
    EXPECT_EQ(station.readSettings(), before);
}

TEST_F(SettingsDialogTest, shouldStopTheListingAndSaveThePickedFolderOnF2)
{
    QTemporaryDir many;
    fillWithDatabases(many.path(), kManyDatabases);
    startStation(startValues());
    EXPECT_EQ(pressDuringListing(shop, many.path(), Qt::Key_F2), 1);
    EXPECT_TRUE(station.readSettings().contains(QStringLiteral("datayolu=") + many.path()));
}

TEST_F(SettingsDialogTest, shouldGiveAFolderPickedDuringAListingAListOfItsOwn)
{
    QTemporaryDir many;
    QTemporaryDir other;
    fillWithDatabases(many.path(), kManyDatabases);
    touch(fs::path(other.path().toStdString()) / "Sube.FDB");
    startStation(startValues());

    TfrAyarlar dialog(shop);
    int asked = 0;
    PickerAnswers picker([&](QWidget*) {
        if (asked++ == 0) {
            QTimer::singleShot(0, &dialog,
                               [&] { widget<QToolButton>(dialog, "Ed_VeritabaniKlasoruButton")->click(); });
            return std::optional<QString>(many.path());
        }
        return std::optional<QString>(other.path());
    });
    const int result =
        runModal([&] { return dialog.exec(); },
                 [&](TfrAyarlar& d) {
                     widget<QToolButton>(d, "Ed_VeritabaniKlasoruButton")->click();
                     EXPECT_EQ(listItems(d), QStringList{QStringLiteral("Sube")});
                     EXPECT_EQ(widget<QLineEdit>(d, "Ed_VeritabaniKlasoru")->text(), other.path());
                     d.reject();
                 });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(result, 2);
}

} // namespace
