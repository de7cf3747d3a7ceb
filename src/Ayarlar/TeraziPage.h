// SPDX-License-Identifier: MIT
// The "Terazi" page: which barcodes the shop's scales print and how they split. A page left as it was
// opened writes nothing, so a station without the section keeps its file as it is.
#pragma once

#include "Ayarlar/SettingsPage.h"
#include "core/TeraziSettings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TTeraziPage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TTeraziPage(QWidget* parent = nullptr);

    QString title() const override;
    void load() override;
    QString collect(QList<sorvelin::SettingEntry>& entries) override;

private:
    struct Values {
        QString agirlikOnekleri;
        QString tutarOnekleri;
        int urunKoduHane = sorvelin::terazi::kDefaultHane;
        int degerHane = sorvelin::terazi::kDefaultHane;
        QString arama;
        bool operator==(const Values&) const = default;
    };
    Values current() const;

    QLineEdit* agirlikOnekleri_ = nullptr;
    QLineEdit* tutarOnekleri_ = nullptr;
    QSpinBox* urunKoduHane_ = nullptr;
    QSpinBox* degerHane_ = nullptr;
    QComboBox* arama_ = nullptr;
    QLabel* durum_ = nullptr;
    Values loaded_;
};
