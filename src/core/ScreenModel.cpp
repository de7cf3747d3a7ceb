// SPDX-License-Identifier: MIT
#include "core/ScreenModel.h"

#include "core/ErrorReport.h"
#include "core/Formats.h"
#include "core/LastKnownPrices.h"
#include "core/ScanService.h"
#include "core/StartMarks.h"

#include <QCoreApplication>


namespace sorvelin {

namespace {

QString databaseNotice(const QString& problem)
{
    return QStringLiteral("Veritabanına ulaşılamıyor\n") + problem;
}

} // namespace

ScreenModel::ScreenModel(ScanService& service, Options options, QObject* parent)
    : QObject(parent), service_(service), options_(options)
{
    countdown_.setObjectName(QStringLiteral("Timer_Barkod"));
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, [this] { guarded([this] { tick(); }); });
    openingTimer_.setObjectName(QStringLiteral("Timer_Acilis"));
    openingTimer_.setInterval(kOpeningDelayMs);
    connect(&openingTimer_, &QTimer::timeout, this, &ScreenModel::runOpening);
    notFoundTimer_.setObjectName(QStringLiteral("Timer_Bulunamadi"));
    notFoundTimer_.setSingleShot(true);
    notFoundTimer_.setInterval(kNotFoundMs);
    connect(&notFoundTimer_, &QTimer::timeout, this, [this] { setNotFound(QString()); });
    darkTimer_.setObjectName(QStringLiteral("Timer_Karanlik"));
    darkTimer_.setInterval(kDarkCheckMs);
    connect(&darkTimer_, &QTimer::timeout, this, [this] { guarded([this] { checkDark(); }); });
    if (!options_.darkHours.empty()) {
        dark_ = darkNow();
        darkTimer_.start();
    }
    lastKnownTimer_.setObjectName(QStringLiteral("Timer_SonBilinen"));
    lastKnownTimer_.setSingleShot(true);
    lastKnownTimer_.setInterval(kIdleTicks * 1000);
    connect(&lastKnownTimer_, &QTimer::timeout, this, [this] {
        guarded([this] {
            if (shown_ == Shown::Product && !countdown_.isActive())
                reset();
        });
    });

    connect(&service_, &ScanService::restored, this, [this] { guarded([this] { connectionRestored(); }); });
    connect(&service_, &ScanService::answered, this,
            [this](const ScanAnswer& answer) { guarded([&] { answered(answer); }); });
}

ScreenModel::~ScreenModel() = default;

// An error escaping a step goes where the program shows errors (the default error box); the screen
// goes on.
template <typename F>
void ScreenModel::guarded(F&& f)
{
    Reported(std::forward<F>(f));
}

void ScreenModel::key(QChar key)
{
    guarded([this, key] {
        ticks_ = 0;
        if (lastKnownTimer_.isActive())
            lastKnownTimer_.start();
        if (key == QChar(13)) {
            if (!buffer_.isEmpty())
                lookup();
            return;
        }
        buffer_.append(key);
    });
}

void ScreenModel::typeScan(const QString& code)
{
    for (const QChar c : code)
        key(c);
    key(QChar(13));
}

void ScreenModel::lookup()
{
    ticks_ = 0;
    // The product before is no longer what the customer wants to see or hear.
    if (shown_ == Shown::Product) {
        shown_ = Shown::Pending;
        product_ = ProductView{};
    }
    Q_EMIT shownChanged();
    // A scanner's CR LF or a stray blank must not become part of the next barcode.
    const QString code = TrimControl(buffer_);
    if (code.isEmpty())
        return;
    // Handed over: the next scan starts clean whatever the answer, and may be typed while it comes.
    buffer_.clear();
    setAwake(true);
    service_.scan(code);
}

void ScreenModel::reset()
{
    buffer_.clear();
    // Told before the idle view, so a view never starts the pictures of a screen that is going dark.
    setAwake(false);
    showIdle();
    ticks_ = 0;
}

void ScreenModel::checkDark()
{
    const bool dark = darkNow();
    if (dark == dark_)
        return;
    dark_ = dark;
    Q_EMIT darkChanged(dark_);
}

void ScreenModel::setAwake(bool awake)
{
    awake_ = awake;
    checkDark();
}

bool ScreenModel::darkNow() const
{
    if (options_.darkHours.empty() || awake_)
        return false;
    return ekran::IsDark(options_.darkHours, now().time());
}

QDateTime ScreenModel::now() const
{
    return options_.clock ? options_.clock() : QDateTime::currentDateTime();
}

void ScreenModel::showIdle()
{
    shown_ = Shown::Idle;
    product_ = ProductView{};
    notFoundTimer_.stop();
    setNotFound(QString());
    Q_EMIT shownChanged();
}

void ScreenModel::setNotice(const QString& text)
{
    if (notice_ == text)
        return;
    notice_ = text;
    Q_EMIT noticeChanged();
}

void ScreenModel::setNotFound(const QString& code)
{
    if (notFoundCode_ == code)
        return;
    notFoundCode_ = code;
    Q_EMIT notFoundChanged();
}

void ScreenModel::answered(const ScanAnswer& answer)
{
    switch (answer.kind) {
    case ScanAnswer::Kind::Found:
        setNotice(QString());
        ticks_ = 0;
        notFoundTimer_.stop();
        setNotFound(QString());
        shown_ = Shown::Product;
        product_ = answer.product;
        Q_EMIT shownChanged();
        return;
    case ScanAnswer::Kind::NotFound:
        setNotice(QString());
        showIdle();
        if (options_.notFoundWord) {
            setNotFound(answer.code);
            notFoundTimer_.start();
        }
        return;
    case ScanAnswer::Kind::Unavailable:
        // Said on the screen, not in a box that the next customer's Enter would close.
        showIdle();
        setNotice(databaseNotice(answer.problem));
        return;
    case ScanAnswer::Kind::LastKnown:
        showLastKnown(answer);
        return;
    }
}

// The product as this station read it before, with the time it was read; the notice says the server
// cannot be reached, as for any scan it cannot answer.
void ScreenModel::showLastKnown(const ScanAnswer& answer)
{
    ticks_ = 0;
    notFoundTimer_.stop();
    setNotFound(QString());
    shown_ = Shown::Product;
    product_ = answer.product;
    product_.lastKnown = LastKnownLine(answer.readAt, now());
    Q_EMIT shownChanged();
    setNotice(databaseNotice(answer.problem));
    if (!countdown_.isActive())
        lastKnownTimer_.start();
}

void ScreenModel::tick()
{
    ++ticks_;
    Q_EMIT countdownChanged(kIdleTicks - ticks_);
    if (ticks_ == kIdleTicks)
        reset();
}

void ScreenModel::windowShown()
{
    guarded([this] {
        reset();
        // The connects of the opening begin now and go on while the window paints and the opening timer
        // runs; the opening waits for them.
        service_.beginConnecting();
        openingTimer_.start();
        opening_ = Opening::Pending;
        MarkStart("pencere gösterildi, bağlantılar başladı");
    });
}

void ScreenModel::runOpening()
{
    bool ready = false;
    guarded([this, &ready] { ready = open(); });
    if (opening_ == Opening::Ready)
        return; // the server answered while the start-up message was up, and the opening finished then
    opening_ = ready ? Opening::Ready : Opening::NotReady;
    Q_EMIT openingFinished(ready);
    if (ready)
        prepareSoon();
}

bool ScreenModel::open()
{
    MarkStart("açılış zamanlayıcısı doldu");
    openingTimer_.stop();
    QCoreApplication::processEvents();
    MarkStart("bekleyen olaylar işlendi");

    if (!service_.hasDataFolder()) {
        showStartupProblem(QStringLiteral("Veritabanı seçimi yapılmamıştır."));
        return false;
    }
    // The connects began when the window was shown. While they end, the window paints and its timers
    // tick; keys wait, and are handled in order afterwards. The thread sleeps between events (the overload
    // with a time limit drops WaitForMoreEvents and spun a core that the connects and the server needed);
    // the end of the connects posts one.
    while (!service_.connectsDone())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    const OpeningOutcome outcome = service_.finishConnecting();
    MarkStart("bağlantılar bitti");
    if (!outcome.ready) {
        // A server that is not up yet is waited for: the opening finishes by itself once it answers,
        // and this message then closes.
        awaitingServer_ = outcome.waitingForServer;
        showStartupProblem(outcome.message);
        return false;
    }
    QCoreApplication::processEvents();
    finishOpening();
    return true;
}

void ScreenModel::showStartupProblem(const QString& text)
{
    Q_EMIT startupMessageShown();
    if (options_.problemsInBand)
        setNotice(text);
    else
        Q_EMIT startupMessage(text);
}

void ScreenModel::finishOpening()
{
    headings_ = service_.loadHeadings();
    MarkStart("başlıklar okundu");
    Q_EMIT headingsLoaded();
    countdown_.start();
}

// The last act of the opening, just after Ready: the customer cannot scan within one round trip of the
// window becoming ready, and the first scan then costs one round trip like every other.
void ScreenModel::prepareSoon()
{
    QTimer::singleShot(0, this, [this] { guarded([this] { service_.prepare(); }); });
}

void ScreenModel::connectionRestored()
{
    setNotice(QString());
    if (awaitingServer_ && opening_ != Opening::Ready) {
        awaitingServer_ = false;
        // The start-up message said the server could not be reached; it has answered since.
        Q_EMIT startupMessageWithdrawn();
        finishOpening();
        opening_ = Opening::Ready;
        Q_EMIT openingFinished(true);
        prepareSoon();
    }
}

} // namespace sorvelin

#include "moc_ScreenModel.cpp"
