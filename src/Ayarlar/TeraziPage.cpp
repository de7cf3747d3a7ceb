// SPDX-License-Identifier: MIT
#include "uSabitTanim/SectionReaders.h"
#include "Ayarlar/TeraziPage.h"

#include "core/TeraziSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

namespace terazi = sorvelin::terazi;

// The range comes from the same limits the settings use. QSpinBox clamps what it is given, so a
// count outside it is shown by load() as the nearest limit.
QSpinBox* haneBox(const char* name)
{
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(terazi::kMinHane, terazi::kMaxHane);
    box->setMaximumWidth(80);
    return box;
}

// The placeholder shows only while the field is empty and is never part of text(), so an untouched
// empty field still reads as no prefixes.
QLineEdit* prefixEdit(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(QStringLiteral("örneğin 28,27"));
    return edit;
}

} // namespace

// Builds the controls without values; load() fills them. They are created without a parent and
// pass to the page when their layouts are attached to it, so the page deletes them.
TTeraziPage::TTeraziPage(QWidget* parent) : TSettingsPage(parent)
{
    setObjectName(QStringLiteral("ts_Terazi"));
    agirlikOnekleri_ = prefixEdit("Ed_AgirlikOnekleri");
    tutarOnekleri_ = prefixEdit("Ed_TutarOnekleri");
    tutarOnekleri_->setPlaceholderText(QStringLiteral("örneğin 29"));
    urunKoduHane_ = haneBox("Ed_UrunKoduHane");
    degerHane_ = haneBox("Ed_DegerHane");
    arama_ = new QComboBox;
    arama_->setObjectName(QStringLiteral("Ed_Arama"));
    // The item's data is the value written to the settings file. load() selects by it and
    // current() reads it back, so a caption can be reworded without changing what is saved.
    arama_->addItem(QStringLiteral("Ön ek ve ürün kodu (2800123)"),
                    terazi::AramaValue(terazi::Arama::Onekli));
    arama_->addItem(QStringLiteral("Yalnız ürün kodu (00123)"), terazi::AramaValue(terazi::Arama::Kod));

    auto* help = new QLabel(QStringLiteral(
        "Terazinin bastığı 13 haneli barkod: 2 haneli ön ek, ürün kodu, ağırlık (gram) ya da tutar (kuruş) "
        "ve kontrol hanesi. Ön ekleri virgülle ayırın; boş bırakılırsa terazi etiketleri kapalıdır."));
    help->setWordWrap(true);
    durum_ = new QLabel;
    durum_->setObjectName(QStringLiteral("LB_TeraziDurum"));
    durum_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ağırlık ön ekleri:"), agirlikOnekleri_);
    form->addRow(QStringLiteral("Tutar ön ekleri:"), tutarOnekleri_);
    form->addRow(QStringLiteral("Ürün kodu hanesi:"), urunKoduHane_);
    form->addRow(QStringLiteral("Ağırlık/tutar hanesi:"), degerHane_);
    form->addRow(QStringLiteral("Barkod tablosunda arama:"), arama_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addLayout(form);
    layout->addWidget(durum_);
    layout->addStretch();
}

QString TTeraziPage::title() const
{
    return QStringLiteral("Terazi");
}

void TTeraziPage::load()
{
    const terazi::TeraziSettings settings = terazi::ReadTeraziSettings();
    // The lists as written, so a wrong entry is there to be corrected rather than silently gone.
    agirlikOnekleri_->setText(terazi::ReadTeraziValue(terazi::kAgirlikOnekleriKey));
    tutarOnekleri_->setText(terazi::ReadTeraziValue(terazi::kTutarOnekleriKey));
    urunKoduHane_->setValue(settings.urunKoduHane);
    degerHane_->setValue(settings.degerHane);
    // findData gives -1 for a value that has no item, which leaves nothing selected and makes
    // current() read an empty text; a new search kind therefore needs its item in the constructor.
    arama_->setCurrentIndex(arama_->findData(terazi::AramaValue(settings.arama)));
    durum_->setText(terazi::StatusText(settings));
    // Must come last, and reads the controls rather than the settings: a count the spin box
    // clamped is then part of the starting state and does not look like an edit.
    loaded_ = current();
}

TTeraziPage::Values TTeraziPage::current() const
{
    return {agirlikOnekleri_->text(), tutarOnekleri_->text(), urunKoduHane_->value(), degerHane_->value(),
            arama_->currentData().toString()};
}

// All checks run before the first append, so a refused page leaves entries as it received them.
QString TTeraziPage::collect(QList<sorvelin::SettingEntry>& entries)
{
    // An untouched page returns before any check, so a wrong prefix already in the file does not
    // block saving the other pages.
    const Values now = current();
    if (now == loaded_)
        return {};

    const terazi::PrefixList weight = terazi::ParsePrefixes(terazi::kAgirlikOnekleriKey, now.agirlikOnekleri);
    const terazi::PrefixList price = terazi::ParsePrefixes(terazi::kTutarOnekleriKey, now.tutarOnekleri);
    // Both lists are checked even when only one was edited; the weight list goes first, and the
    // message names just its first wrong entry.
    for (const auto& [list, what] : {std::pair{&weight, "Ağırlık"}, std::pair{&price, "Tutar"}}) {
        if (!list->wrong.isEmpty())
            return QStringLiteral("Terazi: %1 ön eklerindeki '%2' geçersiz; her ön ek iki haneli bir sayı "
                                  "olmalı (örneğin 28).")
                .arg(QString::fromUtf8(what), list->wrong.first());
    }
    // Without a prefix labels are off, and the digit counts wait until one is given.
    const bool anyPrefix = !weight.prefixes.isEmpty() || !price.prefixes.isEmpty();
    if (const QString hane = terazi::HaneProblem(now.urunKoduHane, now.degerHane);
        anyPrefix && !hane.isEmpty())
        return QStringLiteral("Terazi: ") + hane + u'.';

    // Only what was changed: lines nobody touched stay as they are in the file.
    const auto add = [&entries](const QString& key, const QString& value) {
        entries.append({terazi::kTeraziSection, key, value});
    };
    // The raw texts are compared, but the parsed prefixes are written: 28 and 27 become "28,27",
    // and a list without prefixes becomes an empty value, which turns that kind of label off.
    if (now.agirlikOnekleri != loaded_.agirlikOnekleri)
        add(terazi::kAgirlikOnekleriKey, weight.prefixes.join(u','));
    if (now.tutarOnekleri != loaded_.tutarOnekleri)
        add(terazi::kTutarOnekleriKey, price.prefixes.join(u','));
    if (now.urunKoduHane != loaded_.urunKoduHane)
        add(terazi::kUrunKoduHaneKey, QString::number(now.urunKoduHane));
    if (now.degerHane != loaded_.degerHane)
        add(terazi::kDegerHaneKey, QString::number(now.degerHane));
    if (now.arama != loaded_.arama)
        add(terazi::kAramaKey, now.arama);
    // loaded_ stays as it was, since another page may still refuse the save; collecting again
    // gives the same entries until load() runs.
    return {};
}

#include "moc_TeraziPage.cpp"
