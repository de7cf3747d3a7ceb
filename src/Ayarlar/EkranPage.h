// SPDX-License-Identifier: MIT
// The settings dialog's page "Ekran": the shop-floor screen and speech settings of [Ekran] and the
// settings PIN.
#pragma once

#include "Ayarlar/SettingsPage.h"
#include "core/EkranSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QToolButton;

namespace sorvelin::kilit {
class PinEditor;
}

class TEkranPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TEkranPage(QWidget* parent = nullptr);

    QString title() const override;
    void load() override;
    // Only the keys whose value was changed are saved, so a file without the section keeps it absent.
    QString collect(QList<sorvelin::SettingEntry>& entries) override;

private:
    // The folder picker's answer goes into `into`, one of the page's folder edits.
    void pickFolder(QLineEdit* into);

    QCheckBox* tamEkran_;
    QLineEdit* resimKlasoru_;
    QToolButton* resimKlasoruButton_;
    QLineEdit* resimSuresi_;
    QLineEdit* urunResimleri_;
    QToolButton* urunResimleriButton_;
    QLineEdit* ekranKapali_;
    QComboBox* dondur_;
    QCheckBox* bulunamadi_;
    QCheckBox* sesli_;
    QLineEdit* sesDuzeyi_;
    QGroupBox* pinGroup_;
    // Made anew at each load, as it shows the state of the stored PIN.
    sorvelin::kilit::PinEditor* pinEditor_ = nullptr;

    // As read by load(): a value left as it was is not written back.
    sorvelin::ekran::EkranSettings loaded_;
};
