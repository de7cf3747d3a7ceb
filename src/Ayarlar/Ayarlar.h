// SPDX-License-Identifier: MIT
// The settings dialog: server, data folder, firm database and the six price headings on its first page,
// the shop-floor features on pages of their own; all saved to the settings file for the next start.
#pragma once

#include "core/LastKnownSettings.h"
#include "core/PriceSettings.h"
#include "uSabitTanim/Settings.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class TSettingsPage;
class QLineEdit;
class QToolButton;
namespace sorvelin {
class HeadingsSource;
}

namespace Ui {
class TfrAyarlar;
}

class TfrAyarlar : public QDialog {
    Q_OBJECT
public:
    // The headings are read through the data module's firm database connection.
    explicit TfrAyarlar(sorvelin::HeadingsSource& headings, QWidget* parent = nullptr);
    ~TfrAyarlar() override;

    void FormCreate();
    void FormShow();
    void FormClose();
    void kaydetExecute();
    void ac_vazgecExecute();
    void Ed_VeritabaniKlasoruPropertiesButtonClick();

    // Rebuilds the drop-down list of Ed_VeritabaniAdi from the folder in Ed_VeritabaniKlasoru.
    void ListDatabaseNames();

    // 1 after a save, 2 otherwise; what the dialog reports when it closes.
    qint32 modalResultCode() const { return xModalResult; }

public Q_SLOTS:
    // Every way of closing ends here, and the result is always xModalResult.
    void done(int result) override;
    // Esc and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    sorvelin::HeadingsSource& headings_;
    std::unique_ptr<Ui::TfrAyarlar> ui;
    QToolButton* Ed_VeritabaniKlasoruButton = nullptr;
    std::array<QLabel*, 6> captionLabels_{};
    std::array<QLineEdit*, 6> captionEdits_{};
    std::array<QCheckBox*, 6> showBoxes_{};
    QTabWidget* pages_ = nullptr;
    QList<TSettingsPage*> sectionPages_;

    qint32 xModalResult = 2;
    bool inShow_ = false; // FormShow runs before the modal loop exists
    bool headingsLoaded_ = false; // the price rows hold the database's headings, so a save may write them
    bool closeAfterShow_ = false;
    bool closing_ = false; // a listing in progress stops touching the dialog
    quint64 listing_ = 0;  // a newer listing replaces the list an older one was filling
    std::size_t campaignRowRead_ = 0; // as the file held it when the dialog showed
    bool unitPricesRead_ = false;     // the same
    // [Sorvelin] cevrimdisi and cevrimdisisure, beside the campaign price.
    QCheckBox* lastKnownBox_ = nullptr;
    QSpinBox* lastKnownHours_ = nullptr;
    sorvelin::LastKnownSettings lastKnownRead_; // as the file held them when the dialog showed

    void setUpFonts();
    void setUpFolderButton();
    void setUpPages();
    void fillCampaignChoices(const std::array<QString, 6>& captions);
    void setUpLastKnown();
    void showLastKnown(const sorvelin::SectionValue& sorvelin);
    void collectLastKnown(QList<sorvelin::SettingEntry>& entries) const;
    // Without the database: the price rows as the settings file has them, shown but not for changing.
    void showFilesHeadings(const sorvelin::PriceSettings& file);
};

namespace sorvelin {

// A file name without its three-letter extension: "Firma1.FDB" gives "Firma1"; names of fewer than
// five characters, or without a dot fourth from the end, come back unchanged.
QString StripExtension(const QString& name);

// Asks for a folder; no value when the user cancels.
using FolderPicker = std::function<std::optional<QString>(QWidget* parent)>;
// Tests answer the folder picker without a modal loop; an empty function restores the real picker.
void SetFolderPicker(FolderPicker picker);
// Asks for a folder over parent through the picker in force.
std::optional<QString> PickFolder(QWidget* parent);

// The main window's settings command: creates the dialog over parent, shows it modally and releases
// it on every way out. Returns the dialog's modal result (1 saved, 2 not).
int ShowSettingsDialog(HeadingsSource& headings, QWidget* parent);

} // namespace sorvelin
