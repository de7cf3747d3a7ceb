// SPDX-License-Identifier: MIT
#include "Terazi/TeraziSettings.h"

#include "uSabitTanim/Settings.h"

namespace sorvelin::terazi {

namespace {

constexpr int kDefaultHane = 5;
// Prefix, product number, value and check digit make up the 13 digits.
constexpr int kHaneTotal = 10;

QString Read(const char* key)
{
    return TrimControl(ReadSetting(kSettingsBaseName, kTeraziSection, QString::fromLatin1(key)));
}

bool IsTwoDigits(const QString& text)
{
    return text.size() == 2 && text.at(0) >= u'0' && text.at(0) <= u'9' && text.at(1) >= u'0' &&
           text.at(1) <= u'9';
}

QStringList ReadPrefixes(const char* key, QStringList& notes)
{
    QStringList prefixes;
    for (const QString& part : Read(key).split(u',')) {
        const QString entry = TrimControl(part);
        if (entry.isEmpty())
            continue; // "28," or ",,": nothing was meant there
        if (!IsTwoDigits(entry)) {
            notes << QStringLiteral("%1 değerindeki '%2' geçersiz, yok sayıldı: ön ek iki haneli bir sayı "
                                    "olmalı (örneğin 28).")
                         .arg(QString::fromLatin1(key), entry);
            continue;
        }
        if (entry.at(0) != u'2') {
            // Ordinary product codes start there too, and would then be read as scale labels.
            notes << QStringLiteral("%1 ön eki mağaza içi barkod aralığının (20-29) dışında; bu önekle "
                                    "başlayan ürün barkodları da terazi etiketi sayılır.")
                         .arg(entry);
        }
        if (!prefixes.contains(entry))
            prefixes << entry;
    }
    return prefixes;
}

int ReadHane(const char* key, QStringList& notes)
{
    const QString text = Read(key);
    if (text.isEmpty())
        return kDefaultHane;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    notes << QStringLiteral("%1 değeri '%2' sayı değil; %3 kullanılıyor.")
                 .arg(QString::fromLatin1(key), text)
                 .arg(kDefaultHane);
    return kDefaultHane;
}

Arama ReadArama(QStringList& notes)
{
    const QString text = Read("arama");
    if (text.isEmpty() || text.compare(QStringLiteral("onekli"), Qt::CaseInsensitive) == 0 ||
        text.compare(QStringLiteral("önekli"), Qt::CaseInsensitive) == 0)
        return Arama::Onekli;
    if (text.compare(QStringLiteral("kod"), Qt::CaseInsensitive) == 0)
        return Arama::Kod;
    notes << QStringLiteral("arama değeri '%1' tanınmadı (onekli ya da kod olmalı); onekli kullanılıyor.")
                 .arg(text);
    return Arama::Onekli;
}

bool HaneInRange(int hane)
{
    return hane >= 1 && hane <= kHaneTotal - 1;
}

} // namespace

bool TeraziSettings::enabled() const
{
    return (!agirlikOnekleri.isEmpty() || !tutarOnekleri.isEmpty()) && HaneInRange(urunKoduHane) &&
           HaneInRange(degerHane) && urunKoduHane + degerHane == kHaneTotal;
}

QString TeraziSettings::disabledReason() const
{
    QStringList reasons;
    if (agirlikOnekleri.isEmpty() && tutarOnekleri.isEmpty())
        reasons << QStringLiteral("geçerli bir ağırlık ya da tutar ön eki yok");
    if (!HaneInRange(urunKoduHane) || !HaneInRange(degerHane))
        reasons << QStringLiteral("ürün kodu hanesi (%1) ve değer hanesi (%2) 1 ile 9 arasında olmalı")
                       .arg(urunKoduHane)
                       .arg(degerHane);
    else if (urunKoduHane + degerHane != kHaneTotal)
        reasons << QStringLiteral("ürün kodu hanesi (%1) ile değer hanesi (%2) toplamı 10 olmalı "
                                  "(2 ön ek + ürün kodu + değer + 1 kontrol hanesi = 13)")
                       .arg(urunKoduHane)
                       .arg(degerHane);
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("Terazi etiketleri kapalı: ") + reasons.join(QStringLiteral("; ")) + u'.';
}

TeraziSettings ReadTeraziSettings()
{
    TeraziSettings settings;
    settings.agirlikOnekleri = ReadPrefixes("agirlikonekleri", settings.uyarilar);
    settings.tutarOnekleri = ReadPrefixes("tutaronekleri", settings.uyarilar);
    for (const QString& prefix : settings.tutarOnekleri) {
        if (settings.agirlikOnekleri.contains(prefix))
            settings.uyarilar << QStringLiteral("%1 ön eki hem ağırlık hem tutar listesinde; ağırlık "
                                                "etiketi sayılır.")
                                     .arg(prefix);
    }
    settings.urunKoduHane = ReadHane("urunkoduhane", settings.uyarilar);
    settings.degerHane = ReadHane("degerhane", settings.uyarilar);
    settings.arama = ReadArama(settings.uyarilar);
    return settings;
}

} // namespace sorvelin::terazi
