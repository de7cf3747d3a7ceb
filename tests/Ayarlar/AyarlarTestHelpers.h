// SPDX-License-Identifier: MIT
// Helpers the settings dialog's tests share: typing as staff do, the folder picker answered in their
// place, the dialog opened in its modal loop, and the names of its caption and show widgets.
#pragma once

#include "Ayarlar/Ayarlar.h"
#include "core/Shop.h"
#include "support/ModalDialog.h"
#include "support/TestSupport.h"

#include <QString>
#include <QTest>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>

namespace sorvelin::test {

// Types as a keyboard does, Turkish letters included (keyClicks only takes Latin-1).
inline void TypeText(QWidget* target, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Selects all, clears it and types the new text.
inline void ReplaceText(QWidget* target, const QString& text)
{
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    TypeText(target, text);
}

// Answers the folder picker in place of the user, for as long as it lives.
struct PickerAnswers {
    explicit PickerAnswers(FolderPicker picker) { SetFolderPicker(std::move(picker)); }
    ~PickerAnswers() { SetFolderPicker({}); }
    PickerAnswers(const PickerAnswers&) = delete;
    PickerAnswers& operator=(const PickerAnswers&) = delete;
};

// Runs whileOpen once the dialog is up inside its modal loop; a dialog that does not close in time fails
// the test instead of hanging the run.
inline int OpenSettingsDialog(HeadingsSource& headings, const std::function<void(TfrAyarlar&)>& whileOpen)
{
    return RunModal<TfrAyarlar>([&headings] { return ShowSettingsDialog(headings, nullptr); }, whileOpen);
}

inline const std::array<const char*, 6> kCaptionEdits = {"Ed_Fiyat",  "Ed_Fiyat1", "Ed_Fiyat2",
                                                         "Ed_Fiyat3", "Ed_Fiyat4", "Ed_Fiyat5"};
inline const std::array<const char*, 6> kShowBoxes = {"Ed_Goster0", "Ed_Goster1", "Ed_Goster2",
                                                      "Ed_Goster3", "Ed_Goster4", "Ed_Goster5"};

} // namespace sorvelin::test
