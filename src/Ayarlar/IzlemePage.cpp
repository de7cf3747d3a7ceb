// SPDX-License-Identifier: MIT
#include "Ayarlar/IzlemePage.h"

#include "Izleme/IzlemeSettings.h"
#include "platform/ErrorHandler.h"
#include "uSabitTanim/Settings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

namespace izleme = sorvelin::izleme;

sorvelin::FolderOpener& folderOpener()
{
    static sorvelin::FolderOpener opener;
    return opener;
}

} // namespace

void sorvelin::SetFolderOpener(FolderOpener opener)
{
    folderOpener() = std::move(opener);
}

TIzlemePage::TIzlemePage(QWidget* parent) : TSettingsPage(parent)
{
    setObjectName(QStringLiteral("ts_Izleme"));

    notFoundBox_ =
        new QCheckBox(QStringLiteral("Bulunamayan barkodları listele (%1)").arg(izleme::kNotFoundFileName));
    notFoundBox_->setObjectName(QStringLiteral("Ed_Bulunamayanlar"));
    metricsEdit_ = new QLineEdit;
    metricsEdit_->setObjectName(QStringLiteral("Ed_MetrikDosyasi"));
    metricsEdit_->setPlaceholderText(QStringLiteral("boş: metrik yazılmaz"));
    metricsProblem_ = new QLabel;
    metricsProblem_->setObjectName(QStringLiteral("LB_MetrikUyari"));
    metricsProblem_->setWordWrap(true);
    metricsProblem_->setStyleSheet(QStringLiteral("color: #b00000;"));
    metricsProblem_->hide();
    connect(metricsEdit_, &QLineEdit::textChanged, this,
            [this] { sorvelin::Guarded([this] { showMetricsProblem(); }); });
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
    form->addRow(metricsProblem_);
    form->addRow(QStringLiteral("İstasyon adı:"), stationEdit_);
    auto* hint = new QLabel(QStringLiteral("Metrik dosyası Prometheus biçimindedir; node exporter'ın textfile "
                                           "klasöründe .prom uzantısıyla durmalıdır, başka bir dosyaya yazılmaz. "
                                           "Değişiklikler bir sonraki açılışta geçerli olur."));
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
    loaded_ = izleme::ReadIzlemeSection();
    notFoundBox_->setChecked(loaded_.notFoundList);
    metricsEdit_->setText(loaded_.metricsFile);
    stationEdit_->setText(loaded_.stationName);
    folderLabel_->setText(izleme::StateFolder());
    showMetricsProblem();
}

void TIzlemePage::showMetricsProblem()
{
    const QString problem = izleme::MetricsFileProblem(metricsEdit_->text());
    metricsProblem_->setText(problem.isEmpty() ? QString() : QStringLiteral("Metrikler yazılmaz: ") + problem);
    metricsProblem_->setVisible(!problem.isEmpty());
}

QString TIzlemePage::collect(QList<sorvelin::SettingEntry>& entries)
{
    const QString metrics = metricsEdit_->text();
    const QString station = stationEdit_->text();
    if (const QString problem = izleme::MetricsFileProblem(metrics); !problem.isEmpty())
        return problem;
    if (const QString problem = izleme::StationNameProblem(station); !problem.isEmpty())
        return problem;

    if (notFoundBox_->isChecked() != loaded_.notFoundList)
        entries.append(
            {izleme::kIzlemeSection, izleme::kBulunamayanlarKey, BoolToCode(notFoundBox_->isChecked())});
    if (metrics != loaded_.metricsFile)
        entries.append({izleme::kIzlemeSection, izleme::kMetrikDosyasiKey, metrics});
    if (station != loaded_.stationName)
        entries.append({izleme::kIzlemeSection, izleme::kIstasyonKey, station});
    return {};
}

void TIzlemePage::openStateFolder()
{
    const QString folder = izleme::StateFolder();
    folderLabel_->setText(folder);
    const bool opened = folderOpener() ? folderOpener()(folder)
                                       : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    if (!opened)
        sorvelin::ShowMessage(QStringLiteral("Klasör açılamadı: %1").arg(folder));
}

#include "moc_IzlemePage.cpp"
