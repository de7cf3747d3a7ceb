// SPDX-License-Identifier: MIT
// The price-check window as designed: it draws the screen model (the idle picture, the product, the
// notice, the not-found word, the countdown in its title) and hands it every key typed into it.
#pragma once

#include "core/EkranSettings.h"
#include "core/ScreenModel.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

namespace sorvelin {
class ScreenModel;
namespace ekran {
class CampaignPictures;
} // namespace ekran
} // namespace sorvelin

namespace Ui {
class TfrMainForm;
}
class QLabel;
class QStackedLayout;
class TPriceLabel;

class TfrMainForm : public QWidget {
    Q_OBJECT
public:
    using OpeningState = sorvelin::ScreenModel::Opening;

    static constexpr int kIdleTicks = sorvelin::ScreenModel::kIdleTicks;
    static constexpr int kNotFoundMs = sorvelin::ScreenModel::kNotFoundMs;

    // The window draws model, which outlives it, and shows its errors and start-up messages in boxes;
    // screen is [Ekran] as the station read it (the campaign pictures).
    explicit TfrMainForm(sorvelin::ScreenModel& model, const sorvelin::ekran::EkranSettings& screen = {},
                         QWidget* parent = nullptr);
    ~TfrMainForm() override;

    sorvelin::ScreenModel& model() const { return model_; }

    // Read-only views of the screen's state, as the model holds it.
    OpeningState openingState() const;
    bool isReady() const;
    const QString& barcodeBuffer() const;
    int idleTicks() const;
    QTimer& barcodeTimer();
    QTimer& openingTimer();
    QTimer& notFoundTimer();
    // The band that says the database cannot be reached, and why; empty when not shown.
    QString databaseNotice() const;
    // The word over the idle view for a product not found, and the code under it; empty when not shown.
    QString notFoundNotice() const;
    // The price per kilogram or litre beside the main price, with its caption; empty when not shown.
    QString unitPriceText() const;
    const sorvelin::ekran::EkranSettings& screenSettings() const { return ekran_; }
    sorvelin::ekran::CampaignPictures* campaignPictures() const { return pictures_.get(); }

    // Fits the screen: layer takes the designed product layer's place and the whole window but the
    // status bar, and the notice and the not-found word grow with the window. The window owns layer.
    void setProductLayer(QWidget* layer);
    bool screenFit() const { return fittedLayer_ != nullptr; }

public Q_SLOTS:
    // Every handler shows an error escaping it in the default error box; the window goes on.
    void ac_bulExecute();
    void ac_sifirlaExecute();
    void ac_acilisExecute();
    void ac_DBAyarlarExecute();
    void FormKeyPress(QChar key);
    void Timer_BarkodTimer();
    void FormShow();
    // A scan handed on by another window (the PIN prompt): looked up as if typed here.
    void takeScan(const QString& code);

Q_SIGNALS:
    // Ctrl+Alt+A: whoever guards the settings opens them.
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawShown();
    void drawProduct(const sorvelin::ProductView& product);
    void drawDiscount(const sorvelin::ProductView& product);
    void drawUnitPrice(const sorvelin::ProductView& product);
    void clearProduct();
    void drawNotice();
    void drawNotFound();
    void setUpLastKnown();
    void drawLastKnown();
    void drawCaptions();
    void drawDark();
    void showIdleLayer();
    void setUpLayers();
    void setUpFrames();
    void setUpActions();
    void setUpNotice();
    void setUpUnitPrice();
    void setUpScreen();
    void setUpDark();
    void followModel();
    void placeNotice();
    void keepLayerAboveNotice();
    int screenType(int designPx, double share) const;
    void layoutIdleLayer();
    void placeHeaderLabels();
    void setUpFonts();
    void setUpClock();
    void tickClock();

    sorvelin::ScreenModel& model_;
    sorvelin::ekran::EkranSettings ekran_;
    std::unique_ptr<Ui::TfrMainForm> ui;
    QLabel* notice_ = nullptr;
    QLabel* unitPrice_ = nullptr;
    QRect percentHome_; // where the percent off stands as designed
    QLabel* notFound_ = nullptr;
    QLabel* lastKnown_ = nullptr; // "Son bilinen fiyat · 14:32" at the header's right
    QWidget* dark_ = nullptr;
    std::unique_ptr<sorvelin::ekran::CampaignPictures> pictures_;
    QWidget* fittedLayer_ = nullptr;
    QStackedLayout* layers_ = nullptr;
    std::array<QWidget*, 6> rowPanels_{};
    std::array<QLabel*, 6> captionLabels_{};
    std::array<TPriceLabel*, 6> valueLabels_{};
    QTimer clockTimer_;
    bool centred_ = false;
};
