// SPDX-License-Identifier: MIT
#include "uSabitTanim/SectionReaders.h"
#include "Ayarlar/EkranPage.h"

#include "Ayarlar/Ayarlar.h"
#include "core/Formats.h"
#include "Kilit/PinEditor.h"
#include "Kilit/PinHash.h"
#include "platform/ErrorHandler.h"
#include "uSabitTanim/Settings.h"

#include <QCheckBox>
#include <QComboBox>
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

// A folder's edit and its picker button "…" on one row.
QHBoxLayout* folderRow(QLineEdit* edit, QToolButton* button)
{
    button->setText(QStringLiteral("…"));
    // As the data folder's button: it belongs to its edit and is no stop of its own in the tab order.
    button->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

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

    resimSuresi_ = new QLineEdit(this);
    resimSuresi_->setObjectName(QStringLiteral("Ed_ResimSuresi"));
    // Digits only; the range is checked on saving, where a refusal can say why.
    resimSuresi_->setValidator(new QIntValidator(0, 99999, resimSuresi_));
    resimSuresi_->setMaximumWidth(80);

    urunResimleri_ = new QLineEdit(this);
    urunResimleri_->setObjectName(QStringLiteral("Ed_UrunResimleri"));
    urunResimleri_->setPlaceholderText(QStringLiteral("barkod ya da kart numarası adında resimler"));
    urunResimleriButton_ = new QToolButton(this);
    urunResimleriButton_->setObjectName(QStringLiteral("Ed_UrunResimleriButton"));

    ekranKapali_ = new QLineEdit(this);
    ekranKapali_->setObjectName(QStringLiteral("Ed_EkranKapali"));
    ekranKapali_->setPlaceholderText(QStringLiteral("ör. 22:00-08:00, 12:30-13:30"));

    // The kiosk compositor turns the picture (the kiosk unit); the choices are the section's rule.
    dondur_ = new QComboBox(this);
    dondur_->setObjectName(QStringLiteral("Ed_Dondur"));
    for (const int degrees : ekran::kRotations)
        dondur_->addItem(QStringLiteral("%1°").arg(degrees), degrees);
    dondur_->setMaximumWidth(80);

    bulunamadi_ = new QCheckBox(QStringLiteral("Ürün bulunamayınca ekranda yazı göster"), this);
    bulunamadi_->setObjectName(QStringLiteral("Ed_Bulunamadi"));

    sesli_ = new QCheckBox(QStringLiteral("Sesli okuma: ürün adını ve fiyatını Türkçe söyle"), this);
    sesli_->setObjectName(QStringLiteral("Ed_Sesli"));
    sesDuzeyi_ = new QLineEdit(this);
    sesDuzeyi_->setObjectName(QStringLiteral("Ed_SesDuzeyi"));
    // Digits only; the range is checked on saving, as the picture time's is.
    sesDuzeyi_->setValidator(new QIntValidator(0, 999, sesDuzeyi_));
    sesDuzeyi_->setMaximumWidth(80);

    auto* screen = new QFormLayout;
    screen->addRow(tamEkran_);
    screen->addRow(QStringLiteral("Kampanya resimleri klasörü"), folderRow(resimKlasoru_, resimKlasoruButton_));
    screen->addRow(QStringLiteral("Resim süresi (saniye)"), resimSuresi_);
    screen->addRow(QStringLiteral("Ürün resimleri klasörü"), folderRow(urunResimleri_, urunResimleriButton_));
    screen->addRow(QStringLiteral("Ekran kapalı saatleri"), ekranKapali_);
    screen->addRow(QStringLiteral("Ekranı döndür (saat yönünde)"), dondur_);
    screen->addRow(bulunamadi_);
    screen->addRow(sesli_);
    screen->addRow(QStringLiteral("Ses düzeyi (0-100)"), sesDuzeyi_);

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
            [this] { sorvelin::Guarded([this] { pickFolder(resimKlasoru_); }); });
    connect(urunResimleriButton_, &QToolButton::clicked, this,
            [this] { sorvelin::Guarded([this] { pickFolder(urunResimleri_); }); });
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
    urunResimleri_->setText(loaded_.urunResimleri);
    // As written, so a value the station cannot read is seen, and refused until it is put right.
    ekranKapali_->setText(loaded_.ekranKapali);
    // A value the station cannot use shows as what it does instead: no turn.
    dondur_->setCurrentIndex(dondur_->findData(loaded_.dondur));
    bulunamadi_->setChecked(loaded_.bulunamadi);
    sesli_->setChecked(loaded_.sesli);
    sesDuzeyi_->setText(QString::number(loaded_.sesDuzeyi));

    // Nothing typed for a PIN outlives a closing of the dialog.
    const kilit::PinState state = kilit::StoredPinState(kilit::ReadSettingsPinHash());
    auto* editor = new kilit::PinEditor(state, pinGroup_);
    // The layout hands back the old editor's item, which is ours to delete.
    delete pinGroup_->layout()->replaceWidget(pinEditor_, editor);
    delete pinEditor_;
    pinEditor_ = editor;
    // A new widget goes to the end of the dialog's focus chain; this keeps it after the page's others.
    QWidget* previous = sesDuzeyi_;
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
    const QString darkHours = TrimControl(ekranKapali_->text());
    const QString darkProblem = ekran::ReadDarkHours(darkHours).problem;
    if (!darkProblem.isEmpty()) {
        ekranKapali_->setFocus();
        return darkProblem;
    }
    const std::optional<int> volume = ekran::ParseVolume(sesDuzeyi_->text());
    if (!volume) {
        sesDuzeyi_->setFocus();
        return ekran::VolumeRule();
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
    if (urunResimleri_->text() != loaded_.urunResimleri)
        entries.append({ekran::kEkranSection, ekran::kUrunResimleriKey, urunResimleri_->text()});
    if (darkHours != loaded_.ekranKapali)
        entries.append({ekran::kEkranSection, ekran::kEkranKapaliKey, darkHours});
    // Compared with the value as written, so saving puts right one the station could not use (and journals
    // at every start), while an absent key stays absent as long as no turn is chosen.
    const QString rotation = QString::number(dondur_->currentData().toInt());
    if (rotation != loaded_.dondurYazilan &&
        !(loaded_.dondurYazilan.isEmpty() && rotation == QStringLiteral("0")))
        entries.append({ekran::kEkranSection, ekran::kDondurKey, rotation});
    if (bulunamadi_->isChecked() != loaded_.bulunamadi)
        entries.append({ekran::kEkranSection, ekran::kBulunamadiKey, BoolToCode(bulunamadi_->isChecked())});
    if (sesli_->isChecked() != loaded_.sesli)
        entries.append({ekran::kEkranSection, ekran::kSesliKey, BoolToCode(sesli_->isChecked())});
    if (*volume != loaded_.sesDuzeyi)
        entries.append({ekran::kEkranSection, ekran::kSesDuzeyiKey, QString::number(*volume)});
    // Only a new PIN or a chosen removal touches the stored one: an unreadable value stays unreadable.
    if (pin)
        entries.append({ekran::kEkranSection, kilit::kAyarSifresiKey, *pin});
    return {};
}

void TEkranPage::pickFolder(QLineEdit* into)
{
    const QPointer<TEkranPage> alive(this);
    const std::optional<QString> folder = sorvelin::PickFolder(this);
    if (alive && folder)
        into->setText(*folder);
}

#include "moc_EkranPage.cpp"
