// SPDX-License-Identifier: MIT
#include "core/TeraziSettings.h"

#include "core/Formats.h"

namespace sorvelin::terazi {

namespace {

// Reads the scale label settings through a SectionValue and says in Turkish sentences what it
// could not use. TeraziSettingsFrom parses both prefix lists, then the digit counts and the lookup
// mode, gathering the notes in uyarilar. Unreadable text is dropped or replaced by a default with
// a note, but a number out of range is kept and turns the labels off. enabled() works that out
// anew at each call, and disabledReason() and StatusText() put the same checks into words.
const QString kOnekli = QStringLiteral("onekli");
const QString kKod = QStringLiteral("kod");

bool IsTwoDigits(const QString& text)
{
    // The size test comes first, so at() never reaches past a short text. Only ASCII digits pass,
    // as in the scanned code itself.
    return text.size() == 2 && text.at(0) >= u'0' && text.at(0) <= u'9' && text.at(1) >= u'0' &&
           text.at(1) <= u'9';
}

bool HaneInRange(int hane)
{
    return hane >= kMinHane && hane <= kMaxHane;
}

int ReadHane(const SectionValue& value, const QString& key, QStringList& notes)
{
    const QString text = TrimControl(value(key));
    if (text.isEmpty())
        return kDefaultHane;
    bool ok = false;
    const int hane = text.toInt(&ok);
    // A whole number is returned even when out of range: HaneProblem judges it later, together
    // with the other count.
    if (ok)
        return hane;
    notes << QStringLiteral("%1 değeri '%2' sayı değil; %3 kullanılıyor.")
                 .arg(key, text, QString::number(kDefaultHane));
    return kDefaultHane;
}

Arama ReadArama(const SectionValue& value, QStringList& notes)
{
    const QString text = TrimControl(value(kAramaKey));
    if (const std::optional<Arama> arama = ParseArama(text))
        return *arama;
    notes << QStringLiteral("%1 değeri '%2' tanınmadı (%3 ya da %4 olmalı); %3 kullanılıyor.")
                 .arg(kAramaKey, text, kOnekli, kKod);
    return Arama::Onekli;
}

} // namespace

QString AramaValue(Arama arama)
{
    return arama == Arama::Kod ? kKod : kOnekli;
}

std::optional<Arama> ParseArama(const QString& text)
{
    // Empty counts as the default here, so ReadArama notes only a text that was written and not
    // recognised. Ignoring case does not make ö equal o, hence both spellings.
    if (text.isEmpty() || text.compare(kOnekli, Qt::CaseInsensitive) == 0 ||
        text.compare(QStringLiteral("önekli"), Qt::CaseInsensitive) == 0)
        return Arama::Onekli;
    if (text.compare(kKod, Qt::CaseInsensitive) == 0)
        return Arama::Kod;
    return std::nullopt;
}

PrefixList ParsePrefixes(const QString& key, const QString& text)
{
    PrefixList list;
    // "28,x7,28,31" gives the prefixes 28 and 31: x7 goes to wrong with a note, the second 28 is
    // dropped silently, and 31 is kept but noted.
    for (const QString& part : text.split(u',')) {
        const QString entry = TrimControl(part);
        if (entry.isEmpty())
            continue; // "28," or ",,": nothing was meant there
        if (!IsTwoDigits(entry)) {
            list.wrong << entry;
            list.notes << QStringLiteral("%1 değerindeki '%2' geçersiz, yok sayıldı: ön ek iki haneli bir "
                                         "sayı olmalı (örneğin 28).")
                              .arg(key, entry);
            continue;
        }
        if (entry.at(0) != u'2') {
            // Ordinary product codes start there too, and would then be read as scale labels.
            list.notes << QStringLiteral("%1 ön eki mağaza içi barkod aralığının (20-29) dışında; bu önekle "
                                         "başlayan ürün barkodları da terazi etiketi sayılır.")
                              .arg(entry);
        }
        if (!list.prefixes.contains(entry))
            list.prefixes << entry;
    }
    return list;
}

QString HaneProblem(int urunKoduHane, int degerHane)
{
    if (!HaneInRange(urunKoduHane) || !HaneInRange(degerHane))
        return QStringLiteral("ürün kodu hanesi (%1) ve ağırlık/tutar hanesi (%2) %3 ile %4 arasında olmalı")
            .arg(urunKoduHane)
            .arg(degerHane)
            .arg(kMinHane)
            .arg(kMaxHane);
    // ParseScaleLabel cuts the code by these counts: 5 and 5 fill 2 + 5 + 5 + 1 = 13, while 5 and
    // 6 would take the check digit into the value.
    if (urunKoduHane + degerHane != kHaneTotal)
        return QStringLiteral("ürün kodu hanesi (%1) ile ağırlık/tutar hanesi (%2) toplamı %3 olmalı "
                              "(2 ön ek + ürün kodu + ağırlık/tutar + 1 kontrol hanesi = 13)")
            .arg(urunKoduHane)
            .arg(degerHane)
            .arg(kHaneTotal);
    return {};
}

bool TeraziSettings::enabled() const
{
    return (!agirlikOnekleri.isEmpty() || !tutarOnekleri.isEmpty()) &&
           HaneProblem(urunKoduHane, degerHane).isEmpty();
}

QString TeraziSettings::disabledReason() const
{
    QStringList reasons;
    // The same two conditions as enabled(), so the text is empty exactly when labels are on;
    // change both together. Both reasons can appear at once.
    if (agirlikOnekleri.isEmpty() && tutarOnekleri.isEmpty())
        reasons << QStringLiteral("geçerli bir ağırlık ya da tutar ön eki yok");
    if (const QString hane = HaneProblem(urunKoduHane, degerHane); !hane.isEmpty())
        reasons << hane;
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("Terazi etiketleri kapalı: ") + reasons.join(QStringLiteral("; ")) + u'.';
}

QString StatusText(const TeraziSettings& settings)
{
    QStringList lines;
    lines << (settings.enabled() ? QStringLiteral("Terazi etiketleri açık.") : settings.disabledReason());
    lines << settings.uyarilar;
    return lines.join(u'\n');
}

TeraziSettings TeraziSettingsFrom(const SectionValue& value)
{
    TeraziSettings settings;
    const PrefixList weight = ParsePrefixes(kAgirlikOnekleriKey, TrimControl(value(kAgirlikOnekleriKey)));
    const PrefixList price = ParsePrefixes(kTutarOnekleriKey, TrimControl(value(kTutarOnekleriKey)));
    settings.agirlikOnekleri = weight.prefixes;
    settings.tutarOnekleri = price.prefixes;
    settings.uyarilar << weight.notes << price.notes;
    // The prefix stays in both lists; the note tells which one ParseScaleLabel tests first.
    for (const QString& prefix : settings.tutarOnekleri) {
        if (settings.agirlikOnekleri.contains(prefix))
            settings.uyarilar << QStringLiteral("%1 ön eki hem ağırlık hem tutar listesinde; ağırlık "
                                                "etiketi sayılır.")
                                     .arg(prefix);
    }
    // Each reader appends to uyarilar, so the order of these calls is the order of the lines in
    // StatusText.
    settings.urunKoduHane = ReadHane(value, kUrunKoduHaneKey, settings.uyarilar);
    settings.degerHane = ReadHane(value, kDegerHaneKey, settings.uyarilar);
    settings.arama = ReadArama(value, settings.uyarilar);
    return settings;
}

} // namespace sorvelin::terazi
