// SPDX-License-Identifier: MIT
// Sets, changes or clears the settings PIN on the settings dialog's page "Ekran".
#pragma once

#include "Kilit/PinHash.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace sorvelin::kilit {

class PinEditor : public QWidget {
    Q_OBJECT
public:
    // current: the state of the stored value, shown so staff know whether a PIN is set.
    explicit PinEditor(PinState current, QWidget* parent = nullptr);

    // What to store in [Ekran] ayarsifresi:
    //   a hash          - a new PIN was entered twice;
    //   an empty text   - "Şifreyi kaldır" is chosen;
    //   nothing, *error empty     - both fields empty: leave the stored value as it is;
    //   nothing, *error Turkish   - the two differ or the PIN is not 4-12 digits.
    // Hashing takes a noticeable moment: call it once, on saving.
    std::optional<QString> result(QString* error) const;

private:
    QLineEdit* pin_;
    QLineEdit* repeat_;
    QCheckBox* clear_;
};

} // namespace sorvelin::kilit
