// SPDX-License-Identifier: MIT
// The screen as a customer sees it, apart from any widget: the code being typed, the idle countdown, the
// opening as it goes, the notice, and what is shown now. Views draw it and the speaker says it; none of
// them decides anything of it. It asks the scan service and is answered by a signal, so the thread it
// lives on never waits on the network.
#pragma once

#include "core/DarkHours.h"
#include "core/Headings.h"
#include "core/ProductView.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace sorvelin {

class ScanService;
struct ScanAnswer;

struct ScreenOptions {
    bool notFoundWord = false;   // [Ekran] bulunamadi: say a product was not found
    bool problemsInBand = false; // a failed opening is said in the notice, not in a box
    ekran::DarkHours darkHours;  // [Ekran] ekrankapali: within them the idle screen is dark
    // The wall clock dark hours are read on; empty: the system's local time. Tests hand their own.
    std::function<QDateTime()> clock;
};

class ScreenModel : public QObject {
    Q_OBJECT
public:
    enum class Opening { Created, Pending, Ready, NotReady };
    enum class Shown {
        Idle,    // the idle picture; a not-found word or a notice may stand over it
        Pending, // a scan is on its way: what was shown of the product before is gone
        Product, // product() is on the screen
    };

    // Idle ticks (seconds) after which the screen returns to the idle picture.
    static constexpr int kIdleTicks = 15;
    // How long the word for a product not found stays over the idle view.
    static constexpr int kNotFoundMs = 3000;
    // The start-up's first step waits this long, so the window paints before the connects are waited for.
    static constexpr int kOpeningDelayMs = 100;
    // How often the clock is read against the dark hours.
    static constexpr int kDarkCheckMs = 1000;

    using Options = ScreenOptions;

    // service outlives the model.
    explicit ScreenModel(ScanService& service, Options options = {}, QObject* parent = nullptr);
    ~ScreenModel() override;

    const Options& options() const { return options_; }

    // ---- What comes in ----
    // A character typed into the window; Enter (13) looks the buffer up.
    void key(QChar key);
    // A scan handed on from elsewhere (the PIN prompt): as if typed.
    void typeScan(const QString& code);
    // Looks the buffer up, trimmed; an empty one only clears the product.
    void lookup();
    // The idle view, nothing of a product behind it, an empty buffer.
    void reset();
    // One second of the idle countdown, as its timer ticks.
    void tick();
    // The window is on the screen for the first time: the connects start and the opening follows.
    void windowShown();
    // The opening's step: waits for the connects and loads the captions. The opening timer runs it.
    void runOpening();
    // Reads the clock against the dark hours; the dark timer runs it.
    void checkDark();

    // ---- What is shown ----
    Opening opening() const { return opening_; }
    bool isReady() const { return opening_ == Opening::Ready; }
    const QString& buffer() const { return buffer_; }
    int idleTicks() const { return ticks_; }
    Shown shown() const { return shown_; }
    // The product on the screen; empty unless shown() is Product.
    const ProductView& product() const { return product_; }
    // The code under the word for a product not found, while the word stands; empty otherwise.
    const QString& notFoundCode() const { return notFoundCode_; }
    // The text of the notice along the screen's bottom (the database cannot be reached, or in the band
    // a failed opening); empty when none stands.
    const QString& notice() const { return notice_; }
    // The captions as the opening loaded them.
    const TFiyatBasGos& headings() const { return headings_; }
    // The screen shows nothing: within the dark hours, unless a scan woke it and its countdown still runs.
    bool dark() const { return dark_; }

    QTimer& countdownTimer() { return countdown_; }
    QTimer& openingTimer() { return openingTimer_; }
    QTimer& notFoundTimer() { return notFoundTimer_; }
    QTimer& darkTimer() { return darkTimer_; }
    // Takes a last known price back to the idle view while the countdown does not run (the opening has not
    // ended: the server has not answered since the start).
    QTimer& lastKnownTimer() { return lastKnownTimer_; }

Q_SIGNALS:
    // shown() or product() is shown anew (also when it stays what it was, as after an idle reset).
    void shownChanged();
    void notFoundChanged();
    void noticeChanged();
    // Seconds left until the idle view.
    void countdownChanged(int remaining);
    void headingsLoaded();
    // A failed opening's message, for a box that waits for someone to close it (not in band mode).
    void startupMessage(const QString& text);
    // The server has answered since: the box closes by itself.
    void startupMessageWithdrawn();
    // Either form of the start-up message is about to show.
    void startupMessageShown();
    // The opening has ended: ready, or not ready for the rest of the run.
    void openingFinished(bool ready);
    void darkChanged(bool dark);

private:
    template <typename F>
    void guarded(F&& f);
    void answered(const ScanAnswer& answer);
    void showLastKnown(const ScanAnswer& answer);
    void connectionRestored();
    void showIdle();
    void setNotice(const QString& text);
    void setNotFound(const QString& code);
    void showStartupProblem(const QString& text);
    bool open();
    void finishOpening();
    void prepareSoon();
    void setAwake(bool awake);
    bool darkNow() const;
    QDateTime now() const;

    ScanService& service_;
    Options options_;
    QString buffer_;
    int ticks_ = 0;
    Opening opening_ = Opening::Created;
    bool awaitingServer_ = false;
    Shown shown_ = Shown::Idle;
    ProductView product_;
    QString notFoundCode_;
    QString notice_;
    TFiyatBasGos headings_;
    QTimer countdown_;
    QTimer openingTimer_;
    QTimer notFoundTimer_;
    bool awake_ = false; // a scan was made since the idle view last came back
    bool dark_ = false;
    QTimer darkTimer_;
    QTimer lastKnownTimer_;
};

} // namespace sorvelin
