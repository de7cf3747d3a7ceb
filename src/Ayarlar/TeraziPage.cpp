// SPDX-License-Identifier: MIT
#include "Ayarlar/TeraziPage.h"

#include "Terazi/TeraziSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using sorvelin::terazi::Arama;
using sorvelin::terazi::kTeraziSection;

constexpr int kMinHane = 1;
constexpr int kMaxHane = 9;
// Prefix, product number, value and check digit make up the 13 digits.
constexpr int kHaneTotal = 10;

const QString kOnekli = QStringLiteral("onekli");
const QString kKod = QStringLiteral("kod");

QSpinBox* haneBox(const char* name)
{
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(kMinHane, kMaxHane);
    box->setMaximumWidth(80);
    return box;
}

QLineEdit* prefixEdit(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(QStringLiteral("örneğin 28,27"));
    return edit;
}

bool isTwoDigits(const QString& text)
{
    return text.size() == 2 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The entries of a prefix list as they will be saved, or the first one that is no prefix.
struct Prefixes {
    QStringList valid;
    QString wrong;
};

Prefixes splitPrefixes(const QString& text)
{
    Prefixes result;
    for (const QString& piece : text.split(u',')) {
        const QString entry = TrimControl(piece);
        if (entry.isEmpty())
            continue;
        if (!isTwoDigits(entry)) {
            result.wrong = entry;
            return result;
        }
        if (!result.valid.contains(entry))
            result.valid << entry;
    }
    return result;
}

QString stateText(const sorvelin::terazi::TeraziSettings& settings)
{
    QStringList lines;
    lines << (settings.enabled() ? QStringLiteral("Terazi etiketleri açık.") : settings.disabledReason());
    lines << settings.uyarilar;
    return lines.join(u'\n');
}

} // namespace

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
    arama_->addItem(QStringLiteral("Ön ek ve ürün kodu (2800123)"), kOnekli);
    arama_->addItem(QStringLiteral("Yalnız ürün kodu (00123)"), kKod);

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
    const auto read = [](const char* key) {
        return TrimControl(ReadSetting(kSettingsBaseName, kTeraziSection, QLatin1String(key)));
    };
    const sorvelin::terazi::TeraziSettings settings = sorvelin::terazi::ReadTeraziSettings();
    // The lists as written, so a wrong entry is there to be corrected rather than silently gone.
    agirlikOnekleri_->setText(read("agirlikonekleri"));
    tutarOnekleri_->setText(read("tutaronekleri"));
    urunKoduHane_->setValue(settings.urunKoduHane);
    degerHane_->setValue(settings.degerHane);
    arama_->setCurrentIndex(arama_->findData(settings.arama == Arama::Kod ? kKod : kOnekli));
    durum_->setText(stateText(settings));
    loaded_ = current();
}

TTeraziPage::Values TTeraziPage::current() const
{
    return {agirlikOnekleri_->text(), tutarOnekleri_->text(), urunKoduHane_->value(), degerHane_->value(),
            arama_->currentData().toString()};
}

QString TTeraziPage::collect(QList<sorvelin::SettingEntry>& entries)
{
    const Values now = current();
    if (now == loaded_)
        return {};

    const Prefixes weight = splitPrefixes(now.agirlikOnekleri);
    const Prefixes price = splitPrefixes(now.tutarOnekleri);
    for (const auto& [list, what] : {std::pair{&weight, "Ağırlık"}, std::pair{&price, "Tutar"}}) {
        if (!list->wrong.isEmpty())
            return QStringLiteral("Terazi: %1 ön eklerindeki '%2' geçersiz; her ön ek iki haneli bir sayı "
                                  "olmalı (örneğin 28).")
                .arg(QString::fromUtf8(what), list->wrong);
    }
    const bool anyPrefix = !weight.valid.isEmpty() || !price.valid.isEmpty();
    if (anyPrefix && now.urunKoduHane + now.degerHane != kHaneTotal)
        return QStringLiteral("Terazi: ürün kodu hanesi (%1) ile ağırlık/tutar hanesi (%2) toplamı 10 olmalı "
                              "(2 ön ek + ürün kodu + ağırlık/tutar + 1 kontrol hanesi = 13).")
            .arg(now.urunKoduHane)
            .arg(now.degerHane);

    // Only what was changed: lines nobody touched stay as they are in the file.
    const auto add = [&entries](const char* key, const QString& value) {
        entries.append({kTeraziSection, QLatin1String(key), value});
    };
    if (now.agirlikOnekleri != loaded_.agirlikOnekleri)
        add("agirlikonekleri", weight.valid.join(u','));
    if (now.tutarOnekleri != loaded_.tutarOnekleri)
        add("tutaronekleri", price.valid.join(u','));
    if (now.urunKoduHane != loaded_.urunKoduHane)
        add("urunkoduhane", QString::number(now.urunKoduHane));
    if (now.degerHane != loaded_.degerHane)
        add("degerhane", QString::number(now.degerHane));
    if (now.arama != loaded_.arama)
        add("arama", now.arama);
    return {};
}
