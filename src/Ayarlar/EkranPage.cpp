// SPDX-License-Identifier: MIT
#include "Ayarlar/EkranPage.h"

#include "Ayarlar/Ayarlar.h"
#include "Kilit/PinEditor.h"
#include "Kilit/PinHash.h"
#include "platform/ErrorHandler.h"
#include "uSabitTanim/Settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace ekran = sorvelin::ekran;
namespace kilit = sorvelin::kilit;

} // namespace

TEkranPage::TEkranPage(QWidget* parent) : TSettingsPage(parent)
{
    setObjectName(QStringLiteral("ts_Ekran"));

    tamEkran_ = new QCheckBox(QStringLiteral("Tam ekran (kiosk)"), this);
    tamEkran_->setObjectName(QStringLiteral("Ed_TamEkran"));

    resimKlasoru_ = new QLineEdit(this);
    resimKlasoru_->setObjectName(QStringLiteral("Ed_ResimKlasoru"));
    resimKlasoruButton_ = new QToolButton(this);
    resimKlasoruButton_->setObjectName(QStringLiteral("Ed_ResimKlasoruButton"));
    resimKlasoruButton_->setText(QStringLiteral("…"));
    // As the data folder's button: it belongs to its edit and is no stop of its own in the tab order.
    resimKlasoruButton_->setFocusPolicy(Qt::NoFocus);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(2);
    folderRow->addWidget(resimKlasoru_);
    folderRow->addWidget(resimKlasoruButton_);

    resimSuresi_ = new QLineEdit(this);
    resimSuresi_->setObjectName(QStringLiteral("Ed_ResimSuresi"));
    // Digits only; the range is checked on saving, where a refusal can say why.
    resimSuresi_->setValidator(new QIntValidator(0, 99999, resimSuresi_));
    resimSuresi_->setMaximumWidth(80);

    bulunamadi_ = new QCheckBox(QStringLiteral("Ürün bulunamayınca ekranda yazı göster"), this);
    bulunamadi_->setObjectName(QStringLiteral("Ed_Bulunamadi"));

    auto* screen = new QFormLayout;
    screen->addRow(tamEkran_);
    screen->addRow(QStringLiteral("Kampanya resimleri klasörü"), folderRow);
    screen->addRow(QStringLiteral("Resim süresi (saniye)"), resimSuresi_);
    screen->addRow(bulunamadi_);

    pinGroup_ = new QGroupBox(QStringLiteral("Ayar şifresi"), this);
    pinGroup_->setObjectName(QStringLiteral("gb_AyarSifresi"));
    auto* pinLayout = new QVBoxLayout(pinGroup_);
    pinEditor_ = new kilit::PinEditor(kilit::PinState::NoPin, pinGroup_);
    pinLayout->addWidget(pinEditor_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(screen);
    layout->addWidget(pinGroup_);
    layout->addStretch();

    connect(resimKlasoruButton_, &QToolButton::clicked, this,
            [this] { sorvelin::Guarded([this] { pickFolder(); }); });
}

QString TEkranPage::title() const
{
    return QStringLiteral("Ekran");
}

void TEkranPage::load()
{
    loaded_ = ekran::ReadEkranSettings();
    tamEkran_->setChecked(loaded_.tamEkran);
    resimKlasoru_->setText(loaded_.resimKlasoru);
    resimSuresi_->setText(QString::number(loaded_.resimSuresi));
    bulunamadi_->setChecked(loaded_.bulunamadi);

    // Nothing typed for a PIN outlives a closing of the dialog.
    const kilit::PinState state = kilit::StoredPinState(kilit::ReadSettingsPinHash());
    auto* editor = new kilit::PinEditor(state, pinGroup_);
    // The layout hands back the old editor's item, which is ours to delete.
    delete pinGroup_->layout()->replaceWidget(pinEditor_, editor);
    delete pinEditor_;
    pinEditor_ = editor;
    // A new widget goes to the end of the dialog's focus chain; this keeps it after the page's others.
    QWidget* previous = bulunamadi_;
    for (const char* name : {"Ed_YeniSifre", "Ed_YeniSifreTekrar", "CB_SifreyiKaldir"}) {
        if (auto* next = editor->findChild<QWidget*>(QString::fromLatin1(name))) {
            setTabOrder(previous, next);
            previous = next;
        }
    }
}

QString TEkranPage::collect(QList<sorvelin::SettingEntry>& entries)
{
    const std::optional<int> seconds = ekran::ParsePictureSeconds(resimSuresi_->text());
    if (!seconds) {
        resimSuresi_->setFocus();
        return ekran::PictureSecondsRule();
    }
    QString pinProblem;
    const std::optional<QString> pin = pinEditor_->result(&pinProblem);
    if (!pinProblem.isEmpty())
        return pinProblem;

    if (tamEkran_->isChecked() != loaded_.tamEkran)
        entries.append({ekran::kEkranSection, ekran::kTamEkranKey, BoolToCode(tamEkran_->isChecked())});
    if (resimKlasoru_->text() != loaded_.resimKlasoru)
        entries.append({ekran::kEkranSection, ekran::kResimKlasoruKey, resimKlasoru_->text()});
    if (*seconds != loaded_.resimSuresi)
        entries.append({ekran::kEkranSection, ekran::kResimSuresiKey, QString::number(*seconds)});
    if (bulunamadi_->isChecked() != loaded_.bulunamadi)
        entries.append({ekran::kEkranSection, ekran::kBulunamadiKey, BoolToCode(bulunamadi_->isChecked())});
    // Only a new PIN or a chosen removal touches the stored one: an unreadable value stays unreadable.
    if (pin)
        entries.append({ekran::kEkranSection, kilit::kAyarSifresiKey, *pin});
    return {};
}

void TEkranPage::pickFolder()
{
    const QPointer<TEkranPage> alive(this);
    const std::optional<QString> folder = sorvelin::PickFolder(this);
    if (alive && folder)
        resimKlasoru_->setText(*folder);
}
