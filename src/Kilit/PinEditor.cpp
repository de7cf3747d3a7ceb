// SPDX-License-Identifier: MIT
#include "Kilit/PinEditor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace sorvelin::kilit {

namespace {

QString stateText(PinState state)
{
    switch (state) {
    case PinState::NoPin:
        return QStringLiteral("Ayar şifresi yok: ayarlar şifresiz açılır.");
    case PinState::Set:
        return QStringLiteral("Ayar şifresi tanımlı.");
    case PinState::Unreadable:
        break;
    }
    return QStringLiteral("Kayıtlı ayar şifresi okunamıyor: yeni bir şifre girin ya da şifreyi kaldırın.");
}

QLineEdit* pinEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

} // namespace

PinEditor::PinEditor(PinState current, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pinEditor"));
    auto* state = new QLabel(stateText(current), this);
    state->setObjectName(QStringLiteral("LB_SifreDurumu"));
    state->setWordWrap(true);
    pin_ = pinEdit(QStringLiteral("Ed_YeniSifre"), this);
    repeat_ = pinEdit(QStringLiteral("Ed_YeniSifreTekrar"), this);
    clear_ = new QCheckBox(QStringLiteral("Şifreyi kaldır"), this);
    clear_->setObjectName(QStringLiteral("CB_SifreyiKaldir"));
    clear_->setEnabled(current != PinState::NoPin);

    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(state);
    layout->addRow(QStringLiteral("Yeni şifre"), pin_);
    layout->addRow(QStringLiteral("Yeni şifre (tekrar)"), repeat_);
    layout->addRow(clear_);

    // Clearing and a new PIN exclude each other; the fields are emptied so nothing typed lingers.
    connect(clear_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            pin_->clear();
            repeat_->clear();
        }
        pin_->setEnabled(!on);
        repeat_->setEnabled(!on);
    });
}

std::optional<QString> PinEditor::result(QString* error) const
{
    if (error != nullptr)
        error->clear();
    if (clear_->isChecked())
        return QString();
    const QString pin = pin_->text();
    const QString repeat = repeat_->text();
    if (pin.isEmpty() && repeat.isEmpty())
        return std::nullopt;
    QString problem;
    if (pin != repeat)
        problem = QStringLiteral("İki şifre aynı değil.");
    else if (!IsValidPin(pin))
        problem = QStringLiteral("Şifre %1-%2 rakamdan oluşmalı.").arg(kMinPinLength).arg(kMaxPinLength);
    if (!problem.isEmpty()) {
        if (error != nullptr)
            *error = problem;
        return std::nullopt;
    }
    return HashPin(pin);
}

} // namespace sorvelin::kilit

#include "moc_PinEditor.cpp"
