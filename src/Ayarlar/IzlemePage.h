// SPDX-License-Identifier: MIT
// The settings dialog's page for monitoring: the not-found list, the metrics file and the station's name
// in it, and a button that opens the folder where the station keeps the list.
#pragma once

#include "Ayarlar/SettingsPage.h"
#include "Izleme/IzlemeSettings.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvelin {

// Shows a folder in the desktop's file manager; false when nothing could open it.
using FolderOpener = std::function<bool(const QString& folder)>;
// Tests take the folder instead of starting a file manager; an empty function restores the desktop's.
void SetFolderOpener(FolderOpener opener);

} // namespace sorvelin

class TIzlemePage : public TSettingsPage {
    Q_OBJECT
public:
    explicit TIzlemePage(QWidget* parent = nullptr);

    QString title() const override;
    void load() override;
    QString collect(QList<sorvelin::SettingEntry>& entries) override;

private:
    void openStateFolder();
    void showMetricsProblem();

    QCheckBox* notFoundBox_ = nullptr;
    QLineEdit* metricsEdit_ = nullptr;
    QLabel* metricsProblem_ = nullptr; // why the station will not write the metrics file, when it will not
    QLineEdit* stationEdit_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QPushButton* openButton_ = nullptr;

    // As loaded: a key is written only when its value changed, so a save that did not touch this page
    // leaves the file without the section, and the station as it was.
    sorvelin::izleme::IzlemeSettings loaded_;
};
