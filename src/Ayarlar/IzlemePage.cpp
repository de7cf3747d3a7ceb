// SPDX-License-Identifier: MIT
#include "Ayarlar/IzlemePage.h"

#include "Izleme/IzlemeSettings.h"
#include "platform/ErrorHandler.h"
#include "uSabitTanim/Settings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Izleme");
const QString kNotFoundKey = QStringLiteral("bulunamayanlar");
const QString kMetricsKey = QStringLiteral("metrikdosyasi");
const QString kStationKey = QStringLiteral("istasyon");

sorvelin::FolderOpener& folderOpener()
{
    static sorvelin::FolderOpener opener;
    return opener;
}

QString read(const QString& key)
{
    return ReadSetting(kSettingsBaseName, kSection, key);
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

void sorvelin::SetFolderOpener(FolderOpener opener)
{
    folderOpener() = std::move(opener);
}

TIzlemePage::TIzlemePage(QWidget* parent) : TSettingsPage(parent)
{
    setObjectName(QStringLiteral("ts_Izleme"));

    notFoundBox_ = new QCheckBox(QStringLiteral("Bulunamayan barkodları listele (bulunamayanlar.csv)"));
    notFoundBox_->setObjectName(QStringLiteral("Ed_Bulunamayanlar"));
    metricsEdit_ = new QLineEdit;
    metricsEdit_->setObjectName(QStringLiteral("Ed_MetrikDosyasi"));
    metricsEdit_->setPlaceholderText(QStringLiteral("boş: metrik yazılmaz"));
    stationEdit_ = new QLineEdit;
    stationEdit_->setObjectName(QStringLiteral("Ed_Istasyon"));
    stationEdit_->setPlaceholderText(QStringLiteral("boş: bilgisayarın adı"));
    folderLabel_ = new QLabel;
    folderLabel_->setObjectName(QStringLiteral("LB_DurumKlasoru"));
    folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderLabel_->setWordWrap(true);
    openButton_ = new QPushButton(QStringLiteral("Klasörü aç"));
    openButton_->setObjectName(QStringLiteral("bt_KlasoruAc"));
    connect(openButton_, &QPushButton::clicked, this,
            [this] { sorvelin::Guarded([this] { openStateFolder(); }); });

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel_, 1);
    folderRow->addWidget(openButton_);

    auto* form = new QFormLayout;
    form->addRow(notFoundBox_);
    form->addRow(QStringLiteral("Listenin klasörü:"), folderRow);
    form->addRow(QStringLiteral("Metrik dosyası:"), metricsEdit_);
    form->addRow(QStringLiteral("İstasyon adı:"), stationEdit_);
    auto* hint = new QLabel(QStringLiteral("Metrik dosyası Prometheus biçimindedir; node exporter'ın textfile "
                                           "klasöründe .prom uzantısıyla durmalıdır. Değişiklikler bir sonraki "
                                           "açılışta geçerli olur."));
    hint->setWordWrap(true);

    auto* page = new QVBoxLayout(this);
    page->addLayout(form);
    page->addWidget(hint);
    page->addStretch(1);
}

QString TIzlemePage::title() const
{
    return QStringLiteral("İzleme");
}

void TIzlemePage::load()
{
    loadedNotFound_ = CodeToBool(read(kNotFoundKey), QStringLiteral("H"));
    loadedMetrics_ = read(kMetricsKey);
    loadedStation_ = read(kStationKey);
    notFoundBox_->setChecked(loadedNotFound_);
    metricsEdit_->setText(loadedMetrics_);
    stationEdit_->setText(loadedStation_);
    folderLabel_->setText(sorvelin::izleme::StateFolder());
}

QString TIzlemePage::collect(QList<sorvelin::SettingEntry>& entries)
{
    const QString metrics = metricsEdit_->text();
    const QString station = stationEdit_->text();
    if (hasControlCharacter(metrics))
        return QStringLiteral("Metrik dosyasının yolunda denetim karakteri olamaz.");
    if (hasControlCharacter(station))
        return QStringLiteral("İstasyon adında denetim karakteri olamaz.");
    // A relative path is taken from the state folder when read, as the station reads it.
    const QString metricsPath =
        QFileInfo(metrics.trimmed()).isRelative() && !metrics.trimmed().isEmpty()
            ? sorvelin::izleme::StateFolder() + u'/' + metrics.trimmed()
            : metrics.trimmed();
    if (!metricsPath.isEmpty() && QFileInfo(metricsPath).isDir())
        return QStringLiteral("Metrik dosyası bir klasör olamaz: %1").arg(metricsPath);

    if (notFoundBox_->isChecked() != loadedNotFound_)
        entries.append({kSection, kNotFoundKey, BoolToCode(notFoundBox_->isChecked())});
    if (metrics != loadedMetrics_)
        entries.append({kSection, kMetricsKey, metrics});
    if (station != loadedStation_)
        entries.append({kSection, kStationKey, station});
    return {};
}

void TIzlemePage::openStateFolder()
{
    const QString folder = sorvelin::izleme::StateFolder();
    folderLabel_->setText(folder);
    const bool opened = folderOpener() ? folderOpener()(folder)
                                       : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    if (!opened)
        sorvelin::ShowMessage(QStringLiteral("Klasör açılamadı: %1").arg(folder));
}
