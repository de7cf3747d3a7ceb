// SPDX-License-Identifier: MIT
#include "Ayarlar/Ayarlar.h"

#include "Ayarlar/EkranPage.h"
#include "Ayarlar/IzlemePage.h"
#include "Ayarlar/SettingsPage.h"
#include "Ayarlar/TeraziPage.h"

#include "core/Shop.h"
#include "Izleme/Journal.h"
#include "platform/DatabaseErrors.h"
#include "core/Error.h"
#include "platform/ErrorHandler.h"
#include "platform/Fonts.h"
#include "uSabitTanim/PriceHeadings.h"
#include "uSabitTanim/Settings.h"
#include "ui_Ayarlar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using sorvelin::kDatabaseSection;
using sorvelin::kHeadingsSection;

sorvelin::FolderPicker& folderPicker()
{
    static sorvelin::FolderPicker picker;
    return picker;
}

std::optional<QString> pickFolderWithDialog(QWidget* parent)
{
    // On this stack frame, so the picker is released whether the user picks a folder or cancels.
    // The parent only places it over the dialog.
    QFileDialog picker(parent);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = picker.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.first());
}

// Locale-free, one letter at a time: both i and ı become I, never İ, so the Turkish spellings of
// the two system databases are caught as well.
QString upperLetterByLetter(const QString& text)
{
    QString upper;
    upper.reserve(text.size());
    for (const uint letter : text.toUcs4())
        upper += QChar::fromUcs4(QChar::toUpper(char32_t{letter}));
    return upper;
}

bool isSystemDatabase(const QString& baseName)
{
    const QString upper = upperLetterByLetter(baseName);
    return upper == QLatin1String("FIRMALAR") || upper == QLatin1String("RAPORDIZAYN");
}

// A combo box that loses its items also loses its text, and one that gains its first item takes that
// item's text; the database name must stay as loaded or typed.
void clearListKeepingText(QComboBox* combo)
{
    const QString text = combo->currentText();
    combo->clear();
    combo->setEditText(text);
}

void appendKeepingText(QComboBox* combo, const QString& item)
{
    const QString text = combo->currentText();
    combo->addItem(item);
    if (combo->currentIndex() != -1 && combo->itemText(combo->currentIndex()) != text)
        combo->setCurrentIndex(-1);
    if (combo->currentText() != text)
        combo->setEditText(text);
}

} // namespace

QString sorvelin::StripExtension(const QString& name)
{
    if (name.size() >= 5 && name.at(name.size() - 4) == u'.')
        return name.left(name.size() - 4);
    return name;
}

void sorvelin::SetFolderPicker(FolderPicker picker)
{
    folderPicker() = std::move(picker);
}

std::optional<QString> sorvelin::PickFolder(QWidget* parent)
{
    return folderPicker() ? folderPicker()(parent) : pickFolderWithDialog(parent);
}

TfrAyarlar::TfrAyarlar(sorvelin::HeadingsSource& headings, QWidget* parent)
    : QDialog(parent), headings_(headings), ui(std::make_unique<Ui::TfrAyarlar>())
{
    sorvelin::RegisterFontSubstitutes();
    ui->setupUi(this);
    setUpFonts();
    setUpFolderButton();
    setUpPages();
    setUpLastKnown();

    captionLabels_ = {ui->LB_Fiyat,  ui->LB_Fiyat1, ui->LB_Fiyat2,
                      ui->LB_Fiyat3, ui->LB_Fiyat4, ui->LB_Fiyat5};
    captionEdits_ = {ui->Ed_Fiyat, ui->Ed_Fiyat1, ui->Ed_Fiyat2, ui->Ed_Fiyat3, ui->Ed_Fiyat4, ui->Ed_Fiyat5};
    showBoxes_ = {ui->Ed_Goster0, ui->Ed_Goster1, ui->Ed_Goster2,
                  ui->Ed_Goster3, ui->Ed_Goster4, ui->Ed_Goster5};

    // No exception may unwind through Qt: each handler shows its own error and the dialog goes on.
    connect(ui->kaydet, &QAction::triggered, this,
            [this] { sorvelin::Guarded([this] { kaydetExecute(); }); });
    connect(ui->ac_vazgec, &QAction::triggered, this,
            [this] { sorvelin::Guarded([this] { ac_vazgecExecute(); }); });
    connect(ui->cxButton2, &QPushButton::clicked, ui->kaydet, &QAction::trigger);
    connect(ui->cxButton1, &QPushButton::clicked, ui->ac_vazgec, &QAction::trigger);
    connect(Ed_VeritabaniKlasoruButton, &QToolButton::clicked, this,
            [this] { sorvelin::Guarded([this] { Ed_VeritabaniKlasoruPropertiesButtonClick(); }); });

    // Focus starts where the tab order does.
    ui->cxButton2->setFocus();

    sorvelin::Guarded([this] { FormCreate(); });
}

TfrAyarlar::~TfrAyarlar() = default;

void TfrAyarlar::setUpFonts()
{
    // Designer stores point sizes only; the dialog is laid out in pixels, so the sizes are set here.
    setFont(sorvelin::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    const QFont verdana = sorvelin::PixelFont(QStringLiteral("Verdana"), 12);

    // The group's font reaches its edits and combo box; its labels have their own.
    ui->cxGroupBox1->setFont(sorvelin::PixelFont(QStringLiteral("Segoe UI"), 13));
    for (QLabel* label : {ui->Label2, ui->Label8, ui->Label5})
        label->setFont(verdana);

    ui->RzGroupBox1->setFont(verdana);
    ui->cxButton2->setFont(verdana);
    ui->cxButton1->setFont(verdana);
}

void TfrAyarlar::setUpFolderButton()
{
    QLineEdit* edit = ui->Ed_VeritabaniKlasoru;
    Ed_VeritabaniKlasoruButton = new QToolButton(edit);
    Ed_VeritabaniKlasoruButton->setObjectName(QStringLiteral("Ed_VeritabaniKlasoruButton"));
    Ed_VeritabaniKlasoruButton->setText(QStringLiteral("…"));
    // Part of the edit: not a stop of its own in the tab order.
    Ed_VeritabaniKlasoruButton->setFocusPolicy(Qt::NoFocus);
    Ed_VeritabaniKlasoruButton->setCursor(Qt::ArrowCursor);

    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const QRect inside = edit->rect().adjusted(frame, frame, -frame, -frame);
    const int width = inside.height();
    Ed_VeritabaniKlasoruButton->setGeometry(inside.right() + 1 - width, inside.top(), width, inside.height());
    // Typed text stops short of the button.
    edit->setTextMargins(0, 0, width, 0);
}

void TfrAyarlar::setUpPages()
{
    // The design's two groups become the first page as they were laid out; the pages of the shop-floor
    // features follow it, and the dialog grows by the tab bar alone.
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pc_Sayfalar"));
    pages_->setDocumentMode(true);
    // Tab stays within a page as the design has it; Ctrl+Tab and Ctrl+PgDown turn the pages from
    // wherever the focus is, the buttons below them included.
    pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
    const auto turn = [this](int by) {
        pages_->setCurrentIndex((pages_->currentIndex() + by + pages_->count()) % pages_->count());
    };
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [turn] { turn(1); });
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [turn] { turn(-1); });
    pages_->setFont(sorvelin::PixelFont(QStringLiteral("Verdana"), 12));
    sectionPages_.append(new TEkranPage);
    auto* database = new QWidget;
    database->setObjectName(QStringLiteral("ts_Veritabani"));
    database->setFont(font());
    // Moved in this order, the groups keep the design's tab order: headings first, then the connection.
    for (QWidget* group : {static_cast<QWidget*>(ui->RzGroupBox1), static_cast<QWidget*>(ui->cxGroupBox1)}) {
        group->setParent(database);
        group->show();
    }
    pages_->addTab(database, QStringLiteral("Veritabanı"));
    sectionPages_.append(new TTeraziPage);
    sectionPages_.append(new TIzlemePage);
    for (TSettingsPage* page : sectionPages_) {
        page->setFont(font());
        pages_->addTab(page, page->title());
    }

    const int pageHeight = ui->RzPanel3->y();
    const int bar = pages_->tabBar()->sizeHint().height();
    pages_->setGeometry(0, 0, 611, bar + pageHeight);
    ui->RzPanel3->move(0, bar + pageHeight);
    setFixedSize(611, bar + pageHeight + ui->RzPanel3->height());
}

void TfrAyarlar::FormCreate()
{
    xModalResult = 2;
}

void TfrAyarlar::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is not a new opening.
    if (event->spontaneous())
        return;

    closing_ = false;
    closeAfterShow_ = false;
    inShow_ = true;
    QPointer<TfrAyarlar> alive(this);
    sorvelin::Guarded([this] { FormShow(); });
    if (!alive)
        return;
    inShow_ = false;
    if (closeAfterShow_) {
        // Closed while the listing let events in: exec() starts its loop after this returns, and
        // hiding the dialog before then would leave that loop running on an invisible window.
        QMetaObject::invokeMethod(
            this, [this] { done(xModalResult); }, Qt::QueuedConnection);
    }
}

void TfrAyarlar::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no default button: Enter presses the button that has the focus and does
    // nothing in an edit, so it never closes the dialog over what is being typed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button != nullptr && button->isEnabled())
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrAyarlar::FormShow()
{
    // The feature pages read the file alone, so they are filled even when the database is away.
    for (TSettingsPage* page : sectionPages_)
        page->load();
    // The file as it is now, read once: another hand may have changed it since the station started.
    const sorvelin::SettingsFile file = sorvelin::SettingsFile::Read();
    const sorvelin::DatabaseSettings database = sorvelin::DatabaseSettingsFrom(file.section(sorvelin::kDatabaseSection));
    ui->Ed_VeritabaniKlasoru->setText(database.datayolu);
    ui->Ed_VeritabaniAdi->setEditText(database.veritabaniadi);
    ui->Ed_Server->setText(database.server);

    // Filled before the headings, so the choice shows even when the database is away.
    const sorvelin::PriceSettings prices =
        sorvelin::PriceSettingsFrom(file.section(sorvelin::kDecimalsSection), file.section(sorvelin::kHeadingsSection));
    campaignRowRead_ = prices.campaignRow;
    fillCampaignChoices({});
    unitPricesRead_ = prices.unitPrices;
    ui->Ed_BirimFiyat->setChecked(prices.unitPrices);
    showLastKnown(file.section(sorvelin::kHeadingsSection));

    TFiyatBasGos headings;
    headingsLoaded_ = false;
    try {
        // A closed connection gets one more attempt, in the background and bounded.
        headings = headings_.loadHeadings(std::chrono::milliseconds(1500), prices);
        headingsLoaded_ = true;
    } catch (const sorvelin::Error& e) {
        // The captions and flags the save would write come from the database: without it they would be
        // written empty and unticked, and no price would show any more. The rows show the file's own
        // values instead, cannot be changed, and are left out of the save.
        showFilesHeadings(prices);
        sorvelin::ShowMessage(QStringLiteral("Veritabanı okunamadı: %1 Fiyat başlıkları ayar dosyasındaki "
                                             "haliyle gösteriliyor; kaydedince değişmez.")
                                  .arg(sorvelin::db::ProblemText(e)));
    }
    if (headingsLoaded_) {
        for (std::size_t i = 0; i < headings.Baslik.size(); ++i) {
            captionLabels_[i]->setText(headings.Baslik[i]);
            captionEdits_[i]->setText(headings.Baslik[i]);
            showBoxes_[i]->setChecked(headings.Goster[i]);
        }
        fillCampaignChoices(headings.Baslik);
    }

    // The folder's files, whatever the database said: a wrong database name is what the list mends.
    ListDatabaseNames();
}

void TfrAyarlar::showFilesHeadings(const sorvelin::PriceSettings& file)
{
    const std::array<QString, 6>& captions = file.captions;
    for (std::size_t i = 0; i < captionEdits_.size(); ++i) {
        const QString& caption = captions[i];
        captionLabels_[i]->setText(caption.isEmpty() ? sorvelin::BuiltInCaption(i) : caption);
        captionEdits_[i]->setText(caption);
        // The sales price shows unless the file says otherwise; a list price only when it says so.
        showBoxes_[i]->setChecked(file.shown[i].value_or(i == 0));
        captionEdits_[i]->setEnabled(false);
        showBoxes_[i]->setEnabled(false);
    }
    fillCampaignChoices(captions);
}

// "yok", then the five list prices by their own names and, where the shop calls them otherwise, the
// caption in use, so the shop picks the price its campaign stands in.
void TfrAyarlar::fillCampaignChoices(const std::array<QString, 6>& captions)
{
    QComboBox* combo = ui->Ed_IndirimFiyati;
    const int chosen = combo->count() > 0 ? combo->currentData().toInt() : static_cast<int>(campaignRowRead_);
    combo->clear();
    combo->addItem(QStringLiteral("yok"), 0);
    for (std::size_t i = 1; i <= sorvelin::kLastListPrice; ++i) {
        const QString name = QStringLiteral("Fiyatı%1").arg(i);
        const QString caption = captions[i].trimmed();
        combo->addItem(caption.isEmpty() || caption == name ? name : name + QStringLiteral(" (") + caption + u')',
                       static_cast<int>(i));
    }
    combo->setCurrentIndex(std::max(combo->findData(chosen), 0));
}

// Below the campaign price, in the price group's right column: the last known price and its hours, which
// only count when it is on. Tabbed to after the unit price.
void TfrAyarlar::setUpLastKnown()
{
    const QString why = QStringLiteral(
        "Sunucuya ulaşılamadığında, bu istasyonun son %1 ile %2 saat içinde okuduğu fiyat \"Son bilinen fiyat\" "
        "yazısıyla gösterilir. Gösterilen fiyatı mağaza uygulamak zorunda kalabilir: süreyi kısa tutun.")
                            .arg(sorvelin::kMinLastKnownHours)
                            .arg(sorvelin::kMaxLastKnownHours);
    lastKnownBox_ = new QCheckBox(QStringLiteral("Son bilinen fiyat"), ui->RzGroupBox1);
    lastKnownBox_->setObjectName(QStringLiteral("Ed_Cevrimdisi"));
    lastKnownBox_->setGeometry(400, 128, 175, 20);
    lastKnownBox_->setToolTip(why);
    auto* hoursLabel = new QLabel(QStringLiteral("Süre (saat)"), ui->RzGroupBox1);
    hoursLabel->setObjectName(QStringLiteral("LB_CevrimdisiSure"));
    hoursLabel->setGeometry(400, 157, 100, 15);
    lastKnownHours_ = new QSpinBox(ui->RzGroupBox1);
    lastKnownHours_->setObjectName(QStringLiteral("Ed_CevrimdisiSure"));
    lastKnownHours_->setGeometry(505, 154, 65, 21);
    lastKnownHours_->setRange(sorvelin::kMinLastKnownHours, sorvelin::kMaxLastKnownHours);
    lastKnownHours_->setToolTip(why);
    hoursLabel->setBuddy(lastKnownHours_);
    connect(lastKnownBox_, &QCheckBox::toggled, lastKnownHours_, &QWidget::setEnabled);
    setTabOrder(ui->Ed_BirimFiyat, lastKnownBox_);
    setTabOrder(lastKnownBox_, lastKnownHours_);
    setTabOrder(lastKnownHours_, ui->Ed_Server);
}

void TfrAyarlar::showLastKnown(const sorvelin::SectionValue& sorvelin)
{
    lastKnownRead_ = sorvelin::LastKnownSettingsFrom(sorvelin);
    lastKnownBox_->setChecked(lastKnownRead_.on);
    lastKnownHours_->setValue(lastKnownRead_.hours);
    lastKnownHours_->setEnabled(lastKnownRead_.on);
}

// Written only when changed, as the campaign price is: a station that never turned it on keeps its file
// as it was, and hours the station clamped stay as written until someone sets others.
void TfrAyarlar::collectLastKnown(QList<sorvelin::SettingEntry>& entries) const
{
    if (lastKnownBox_->isChecked() != lastKnownRead_.on)
        entries.append({kHeadingsSection, sorvelin::kLastKnownKey, BoolToCode(lastKnownBox_->isChecked())});
    if (lastKnownHours_->value() != lastKnownRead_.hours)
        entries.append({kHeadingsSection, sorvelin::kLastKnownHoursKey, QString::number(lastKnownHours_->value())});
}

void TfrAyarlar::ListDatabaseNames()
{
    const quint64 listing = ++listing_;
    QComboBox* combo = ui->Ed_VeritabaniAdi;
    clearListKeepingText(combo);

    const QString folder = ui->Ed_VeritabaniKlasoru->text();
    if (folder.isEmpty())
        return;

    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(fs::path(QFile::encodeName(folder).toStdString()), error);
    // An unreadable folder, or one that is gone, yields nothing and says nothing.
    const QPointer<TfrAyarlar> alive(this);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        // Folders, devices and broken links are left out; a link to a database file counts.
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().native()));
        if (name.startsWith(u'.') || !name.endsWith(QLatin1String(".FDB"), Qt::CaseInsensitive))
            continue;

        if (!isSystemDatabase(sorvelin::StripExtension(name)))
            appendKeepingText(combo, sorvelin::StripExtension(name));

        QCoreApplication::processEvents();
        // F2, Esc or the close box may have closed the dialog, or the folder button started a newer
        // listing; either way this one must not touch the list again.
        if (!alive || closing_ || listing != listing_)
            return;
    }
}

void TfrAyarlar::Ed_VeritabaniKlasoruPropertiesButtonClick()
{
    const QPointer<TfrAyarlar> alive(this);
    const std::optional<QString> folder = folderPicker() ? folderPicker()(this) : pickFolderWithDialog(this);
    if (!alive || closing_ || !folder)
        return;
    ui->Ed_VeritabaniKlasoru->setText(*folder);
    ListDatabaseNames();
}

void TfrAyarlar::kaydetExecute()
{
    // Texts exactly as the controls hold them, saved in one replace of the file: a failed save leaves
    // it as it was, stops here and the dialog stays open.
    QList<sorvelin::SettingEntry> entries = {
        {kDatabaseSection, sorvelin::kDataFolderKey, ui->Ed_VeritabaniKlasoru->text()},
        {kDatabaseSection, sorvelin::kDatabaseNameKey, ui->Ed_VeritabaniAdi->currentText()},
        {kDatabaseSection, sorvelin::kServerKey, ui->Ed_Server->text()}};
    // Only values the dialog loaded are written back: without the database the file keeps its own.
    for (std::size_t i = 0; headingsLoaded_ && i < captionEdits_.size(); ++i)
        entries.append({kHeadingsSection, sorvelin::CaptionKey(i), captionEdits_[i]->text()});
    for (std::size_t i = 0; headingsLoaded_ && i < showBoxes_.size(); ++i)
        entries.append({kHeadingsSection, sorvelin::ShownKey(i),
                        BoolToCode(showBoxes_[i]->isChecked())});
    // Written only when changed: a station without campaigns or unit prices keeps its file as it was,
    // and a value the station does not take stays for whoever wrote it.
    const auto campaignRow = static_cast<std::size_t>(ui->Ed_IndirimFiyati->currentData().toInt());
    if (campaignRow != campaignRowRead_)
        entries.append({kHeadingsSection, sorvelin::kCampaignPriceKey, QString::number(campaignRow)});
    if (ui->Ed_BirimFiyat->isChecked() != unitPricesRead_)
        entries.append(
            {kHeadingsSection, sorvelin::kUnitPriceKey, BoolToCode(ui->Ed_BirimFiyat->isChecked())});
    collectLastKnown(entries);
    for (TSettingsPage* page : sectionPages_) {
        const QString refused = page->collect(entries);
        if (!refused.isEmpty()) {
            pages_->setCurrentWidget(page);
            sorvelin::ShowMessage(refused);
            return;
        }
    }
    sorvelin::WriteSettings(kSettingsBaseName, entries);
    QStringList keys;
    for (const sorvelin::SettingEntry& entry : entries)
        keys << entry.section + u'.' + entry.key;
    sorvelin::izleme::LogSettingsSaved(keys);

    xModalResult = 1;
    done(xModalResult);
}

void TfrAyarlar::ac_vazgecExecute()
{
    xModalResult = 2;
    done(xModalResult);
}

void TfrAyarlar::FormClose()
{
    setResult(xModalResult);
}

void TfrAyarlar::done(int /*result*/)
{
    closing_ = true;
    if (inShow_) {
        closeAfterShow_ = true;
        return;
    }
    FormClose();
    QDialog::done(result());
}

void TfrAyarlar::reject()
{
    sorvelin::Guarded([this] { ac_vazgecExecute(); });
}

int sorvelin::ShowSettingsDialog(HeadingsSource& headings, QWidget* parent)
{
    // Released on every way out, an error leaving exec() included; the guard also covers the parent
    // taking the dialog down with it first.
    struct Owner {
        QPointer<TfrAyarlar> dialog;
        ~Owner() { delete dialog.data(); }
    } owner{new TfrAyarlar(headings, parent)};
    return owner.dialog->exec();
}

#include "moc_Ayarlar.cpp"
#include "moc_SettingsPage.cpp"
