// SPDX-License-Identifier: MIT
// The price-check window: idle and product views, barcode capture, idle countdown, opening sequence.
#pragma once

#include "Ekran/EkranSettings.h"
#include "uSabitTanim/PriceHeadings.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

namespace sorvelin {
class ScanService;
struct ScanAnswer;
struct ProductView;
class KioskView;
namespace ekran {
class CampaignPictures;
} // namespace ekran
namespace ses {
class Announcer;
} // namespace ses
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
    enum class OpeningState { Created, OpeningPending, Ready, NotReady };

    // Idle ticks after which the window returns to the idle picture.
    static constexpr int kIdleTicks = 15;
    // How long the word for a product not found stays over the idle view.
    static constexpr int kNotFoundMs = 3000;

    // The window asks everything of the shop database through service, which outlives it. With an
    // announcer (speech on), it tells it what it has just shown; the announcer outlives it too.
    explicit TfrMainForm(sorvelin::ScanService& service, sorvelin::ses::Announcer* announcer = nullptr,
                         QWidget* parent = nullptr);
    ~TfrMainForm() override;

    // Text of a price row: the price by the price mask, followed by the currency's suffix.
    QString FormatPrice(int doviz, double price) const;

    OpeningState openingState() const { return openingState_; }
    bool isReady() const { return openingState_ == OpeningState::Ready; }

    // Read-only views of the window's state.
    const QString& barcodeBuffer() const { return barkod; }
    int idleTicks() const { return sayac; }
    QString priceMask() const;
    const TFiyatBasGos& priceHeadings() const { return xFiyatBasGos; }
    QTimer& barcodeTimer() { return Timer_Barkod; }
    QTimer& openingTimer() { return Timer_Acilis; }
    // The band that says the database cannot be reached, and why; empty when not shown.
    QString databaseNotice() const;
    // The word over the idle view for a product not found, and the code under it; empty when not shown.
    QString notFoundNotice() const;
    QTimer& notFoundTimer() { return notFoundTimer_; }
    const sorvelin::ekran::EkranSettings& screenSettings() const { return ekran_; }
    sorvelin::ekran::CampaignPictures* campaignPictures() const { return pictures_.get(); }

    // Kiosk mode: products are shown by a view laid out for the window's own size, which covers the
    // window but the status bar. Off (the designed window), the design as it is.
    void setScreenFit(bool on);
    bool screenFit() const { return screenFit_; }
    // Kiosk mode: a failed opening is said in the band, not in a box that a customer's scan would close
    // (and lose the scan with it); the band goes when the server answers and the opening finishes.
    void setStartupProblemInBand(bool on) { startupInBand_ = on; }
    sorvelin::KioskView* kioskView() const { return kiosk_; }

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
    // The opening action has ended: ready, or not ready for the rest of the run.
    void openingFinished(bool ready);
    // The opening is about to show one of its two messages, which waits for someone to close it.
    void startupMessageShown();
    // Ctrl+Alt+A: whoever guards the settings opens them.
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void lookup();
    void showAnswer(const sorvelin::ScanAnswer& answer);
    void showProduct(const sorvelin::ProductView& product);
    void showDatabaseNotice(const QString& problem);
    void showStartupProblem(const QString& text);
    void showNotFound(const QString& code);
    void showIdleView();
    void clearView();
    void setUpScreen();
    void placeNotice();
    int screenType(int designPx, double share) const;
    void connectionRestored();
    void prepareScanStatementSoon();
    void finishOpening();
    void reset();
    void show_();
    bool opening();
    void layoutIdleLayer();
    void placeHeaderLabels();
    void setUpFonts();
    void setUpClock();
    void showDiscount(const sorvelin::ProductView& product);
    void tickClock();

    sorvelin::ScanService& service_;
    sorvelin::ses::Announcer* announcer_;
    sorvelin::ekran::EkranSettings ekran_;
    std::unique_ptr<Ui::TfrMainForm> ui;
    QLabel* notice_ = nullptr;
    QLabel* notFound_ = nullptr;
    QTimer notFoundTimer_;
    std::unique_ptr<sorvelin::ekran::CampaignPictures> pictures_;
    bool screenFit_ = false;
    bool startupInBand_ = false;
    sorvelin::KioskView* kiosk_ = nullptr;
    QStackedLayout* layers_ = nullptr;
    bool awaitingServer_ = false; // the opening failed for want of the server and waits for it
    std::array<QWidget*, 6> rowPanels_{};
    std::array<QLabel*, 6> captionLabels_{};
    std::array<TPriceLabel*, 6> valueLabels_{};

    QString barkod;
    int sayac = 0;
    TFiyatBasGos xFiyatBasGos;

    QTimer Timer_Barkod;
    QTimer Timer_Acilis;
    QTimer clockTimer_;
    OpeningState openingState_ = OpeningState::Created;
    bool centred_ = false;
};
