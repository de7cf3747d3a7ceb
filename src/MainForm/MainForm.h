// SPDX-License-Identifier: MIT
// The price-check window: idle and product views, barcode capture, idle countdown, opening sequence.
#pragma once

#include "Ekran/EkranSettings.h"
#include "Izleme/Metrics.h"
#include "Terazi/TeraziSettings.h"
#include "platform/Fonts.h"
#include "uSabitTanim/PriceHeadings.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

namespace sorvelin {
class Error;
struct ProductCard;
namespace ekran {
class CampaignPictures;
class ScreenSaverInhibitor;
} // namespace ekran
namespace kilit {
class PinGuard;
class PinPrompt;
} // namespace kilit
} // namespace sorvelin

namespace Ui {
class TfrMainForm;
}
class QLabel;
class TPriceLabel;
class TDM;

class TfrMainForm : public QWidget {
    Q_OBJECT
public:
    enum class OpeningState { Created, OpeningPending, Ready, NotReady };

    // Idle ticks after which the window returns to the idle picture.
    static constexpr int kIdleTicks = 15;
    // How long the word for a product not found stays over the idle view.
    static constexpr int kNotFoundMs = 3000;

    // The window reads and connects through dm, which outlives it.
    explicit TfrMainForm(TDM& dm, QWidget* parent = nullptr);
    ~TfrMainForm() override;

    // Text of a price row: the price by the price mask, followed by the currency's suffix.
    QString FormatPrice(int doviz, double price) const;

    OpeningState openingState() const { return openingState_; }
    bool isReady() const { return openingState_ == OpeningState::Ready; }

    // Read-only views of the window's state.
    const QString& barcodeBuffer() const { return barkod; }
    int idleTicks() const { return sayac; }
    const QString& priceMask() const { return fiyathanedisplay; }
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

    // Shows the window as the settings say: full screen in kiosk mode, as designed otherwise.
    void showOnScreen();
    // Kiosk mode whatever the settings file says (the package's autostart entry and user unit ask for it).
    void forceKiosk();

public Q_SLOTS:
    // Every handler shows an error escaping it in the default error box; the window goes on.
    void ac_bulExecute();
    void ac_sifirlaExecute();
    void ac_acilisExecute();
    void ac_DBAyarlarExecute();
    void FormKeyPress(QChar key);
    void Timer_BarkodTimer();
    void FormShow();

Q_SIGNALS:
    // The opening action has ended: ready, or not ready for the rest of the run.
    void openingFinished(bool ready);
    // The opening is about to show one of its two messages, which waits for someone to close it.
    void startupMessageShown();
    // A scan's lookup has ended: the trimmed code, what it found and how long the lookup took.
    void scanFinished(const QString& code, sorvelin::izleme::Metrics::Result result, double seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // In kiosk mode with a settings PIN, the window system cannot close the window; quitting can.
    void closeEvent(QCloseEvent* event) override;

private:
    void lookup();
    std::optional<sorvelin::ProductCard> findProduct(const QString& key);
    void showDatabaseNotice(const sorvelin::Error& error);
    void showNotFound(const QString& code);
    void showIdleView();
    void setUpScreen();
    void setUpKiosk();
    void fitToScreen();
    void placeProductName();
    void placeNotice();
    void connectionRestored();
    void prepareScanStatementSoon();
    void finishOpening();
    void reset();
    void show_();
    bool opening();
    void layoutIdleLayer();
    void placeHeaderLabels(int extra = 0);
    void setUpFonts();
    void setUpClock();
    void tickClock();

    TDM& dm_;
    sorvelin::ekran::EkranSettings ekran_;
    sorvelin::terazi::TeraziSettings terazi_;
    std::unique_ptr<Ui::TfrMainForm> ui;
    QLabel* notice_ = nullptr;
    QLabel* notFound_ = nullptr;
    QTimer notFoundTimer_;
    std::unique_ptr<sorvelin::ekran::CampaignPictures> pictures_;
    std::unique_ptr<sorvelin::ekran::ScreenSaverInhibitor> screenSaver_;
    bool portrait_ = false; // kiosk mode on a screen taller than wide
    bool awaitingServer_ = false; // the opening failed for want of the server and waits for it
    std::array<QWidget*, 6> rowPanels_{};
    std::array<QLabel*, 6> captionLabels_{};
    std::array<TPriceLabel*, 6> valueLabels_{};

    QString barkod;
    int sayac = 0;
    QString fiyathanedisplay;
    int priceDecimals_ = 2; // what fiyathanedisplay was made from; a label's amount is rounded to it
    TFiyatBasGos xFiyatBasGos;

    QTimer Timer_Barkod;
    QTimer Timer_Acilis;
    QTimer clockTimer_;
    OpeningState openingState_ = OpeningState::Created;
    bool centred_ = false;

    // The settings PIN: one guard for the whole run, so closing a prompt buys no new tries.
    std::shared_ptr<sorvelin::kilit::PinGuard> pinGuard_;
    QPointer<sorvelin::kilit::PinPrompt> pinPrompt_;
};
