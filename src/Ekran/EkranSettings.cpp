// SPDX-License-Identifier: MIT
#include "Ekran/EkranSettings.h"

#include "uSabitTanim/Settings.h"

#include <QDir>

namespace sorvelin::ekran {

namespace {

QString read(const QString& key)
{
    return TrimControl(ReadSetting(kSettingsBaseName, kEkranSection, key));
}

int pictureSeconds(const QString& text)
{
    bool ok = false;
    const int seconds = text.toInt(&ok, 10);
    return ok && seconds >= kMinPictureSeconds && seconds <= kMaxPictureSeconds ? seconds
                                                                                : kDefaultPictureSeconds;
}

} // namespace

EkranSettings ReadEkranSettings()
{
    const QString no = QStringLiteral("H");
    EkranSettings s;
    s.tamEkran = CodeToBool(read(QStringLiteral("tamekran")), no);
    s.resimKlasoru = read(QStringLiteral("resimklasoru"));
    s.resimSuresi = pictureSeconds(read(QStringLiteral("resimsuresi")));
    s.bulunamadi = CodeToBool(read(QStringLiteral("bulunamadi")), no);
    return s;
}

QString CampaignFolderPath(const EkranSettings& settings)
{
    if (settings.resimKlasoru.isEmpty())
        return {};
    return QDir::cleanPath(QDir(ExecutableFolder()).absoluteFilePath(settings.resimKlasoru));
}

} // namespace sorvelin::ekran
