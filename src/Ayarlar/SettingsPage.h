// SPDX-License-Identifier: MIT
// A page of the settings dialog beside the database page. Each shows its own section of the settings
// file and hands back what to save, so that every page is saved in the one replace of the file that F2
// makes, or none is.
#pragma once

#include "uSabitTanim/Settings.h"

#include <QList>
#include <QString>
#include <QWidget>

class TSettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The tab's caption, in Turkish.
    virtual QString title() const = 0;
    // Fills the controls from the settings file; called each time the dialog opens.
    virtual void load() = 0;
    // Appends what to save. A value that cannot be saved gives a Turkish text saying why: the dialog
    // shows it on this page and saves nothing.
    virtual QString collect(QList<sorvelin::SettingEntry>& entries) = 0;
};
