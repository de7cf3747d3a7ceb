// SPDX-License-Identifier: MIT
#include "Kilit/PinPrompt.h"

#include "Kilit/PinHash.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace sorvelin::kilit {

namespace {

// Longer input is no barcode either; the rest is dropped rather than grown without end.
constexpr qsizetype kMaxTyped = 512;

bool allDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QFont sizedFont(const QFont& base, int pixelSize, bool bold)
{
    QFont f(base);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

PinPrompt::PinPrompt(QString stored, std::shared_ptr<PinGuard> guard, QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint), stored_(std::move(stored)),
      guard_(std::move(guard)), idleTimer_(this), lockOutTimer_(this)
{
    setObjectName(QStringLiteral("pinPrompt"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Ayar şifresi"));

    auto* title = new QLabel(QStringLiteral("Ayar şifresi"), this);
    title->setObjectName(QStringLiteral("pinTitle"));
    title->setFont(sizedFont(font(), 22, true));
    dots_ = new QLabel(this);
    dots_->setObjectName(QStringLiteral("pinDots"));
    dots_->setFont(sizedFont(font(), 28, true));
    dots_->setMinimumHeight(40);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("pinNotice"));
    notice_->setFont(sizedFont(font(), 15, false));
    notice_->setWordWrap(true);
    auto* hint = new QLabel(QStringLiteral("Onay: Enter   Vazgeç: Esc"), this);
    hint->setFont(sizedFont(font(), 12, false));
    for (QLabel* label : {title, dots_, notice_, hint})
        label->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(title);
    layout->addWidget(dots_);
    layout->addWidget(notice_);
    layout->addWidget(hint);
    setFixedWidth(420);

    idleTimer_.setObjectName(QStringLiteral("pinIdleTimer"));
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(kIdleTimeoutMs);
    // Not during a check: staff waiting for its answer are not idle.
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (!checking())
            close();
    });
    // Counts the lock-out's seconds down on screen; the guard's clock decides when it ends.
    lockOutTimer_.setInterval(1000);
    connect(&lockOutTimer_, &QTimer::timeout, this, &PinPrompt::showLockOut);
}

void PinPrompt::setIdleTimeout(int ms)
{
    idleTimer_.setInterval(ms);
    if (idleTimer_.isActive())
        idleTimer_.start();
}

void PinPrompt::open()
{
    showDots();
    showLockOut();
    adjustSize();
    const QWidget* host = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QRect area = host != nullptr ? host->frameGeometry() : screen()->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    idleTimer_.start();
}

bool PinPrompt::event(QEvent* event)
{
    // Claims every key before shortcuts are looked up: a tool window leaves its parent's shortcuts
    // live, and a digit or Ctrl+Alt+A must not reach the main window through them.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void PinPrompt::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    idleTimer_.start();
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enter();
        return;
    case Qt::Key_Backspace:
        removeCharacter();
        return;
    default:
        break;
    }
    // Ctrl combinations are commands (Ctrl+Alt+A opens this prompt), not characters.
    if (event->modifiers().testFlag(Qt::ControlModifier))
        return;
    // When the key reached the X server, so that a moment's delay of the window's thread cannot cut a
    // scanner's burst in pieces; keys made inside the process carry no time, and the guard's clock
    // stands in.
    const qint64 at = event->timestamp() != 0 ? static_cast<qint64>(event->timestamp()) : guard_->now();
    for (const QChar c : event->text()) {
        // Control characters (a scanner's LF) are not part of a PIN or a code.
        if (c.unicode() > 32 && c.unicode() != 127)
            addCharacter(c, at);
    }
}

void PinPrompt::closeEvent(QCloseEvent* event)
{
    // A closed prompt wants no answer; a check cut short is no try.
    stopCheck();
    idleTimer_.stop();
    lockOutTimer_.stop();
    clearTyped();
    QFrame::closeEvent(event);
}

void PinPrompt::addCharacter(QChar c, qint64 at)
{
    if (typed_.size() >= kMaxTyped)
        return;
    // Backwards: the X server's 32-bit clock came round.
    const qint64 gap = at - lastKeyAt_;
    if (typed_.isEmpty() || gap < 0 || gap >= kScanMaxGapMs)
        burstStart_ = typed_.size();
    typed_ += c;
    lastKeyAt_ = at;
    showDots();
}

void PinPrompt::removeCharacter()
{
    if (typed_.isEmpty())
        return;
    typed_.chop(1);
    burstStart_ = std::min(burstStart_, typed_.size());
    showDots();
}

void PinPrompt::clearTyped()
{
    typed_.clear();
    burstStart_ = 0;
    showDots();
}

void PinPrompt::enter()
{
    const QString typed = typed_;
    const QString burst = typed_.mid(burstStart_);
    clearTyped();
    if (typed.isEmpty())
        return;
    // A scan closes the prompt and goes on as a scan; it is no try, right or wrong. A burst that
    // follows a few typed keys is the scan alone.
    if (burst.size() >= kScanMinKeys) {
        close();
        Q_EMIT scanned(burst);
        return;
    }
    if (typed.size() > kMaxPinLength || !allDigits(typed)) {
        close();
        Q_EMIT scanned(typed);
        return;
    }
    // One try at a time: digits typed while one is checked are dropped, not queued as another.
    if (checking())
        return;
    // No PIN can match a stored value that is not a hash the station wrote (damaged, edited by hand, an
    // iteration count out of range): saying "wrong" and counting a try would blame the one who typed.
    if (StoredPinState(stored_) == PinState::Unreadable) {
        notice_->setText(QStringLiteral("Kayıtlı ayar şifresi geçersiz; hiçbir şifre kabul edilmez. "
                                        "Ayar dosyasından silinmeli."));
        return;
    }
    if (guard_->locked()) {
        showLockOut();
        return;
    }
    if (typed.size() < kMinPinLength) {
        notice_->setText(QStringLiteral("Şifre en az %1 rakamdır.").arg(kMinPinLength));
        return;
    }
    startCheck(typed);
}

void PinPrompt::startCheck(const QString& typed)
{
    notice_->setText(QStringLiteral("Denetleniyor…"));
    checker_ = std::jthread([this, stored = stored_, typed](std::stop_token stop) {
        const PinCheck result = CheckPin(stored, typed, stop);
        if (result == PinCheck::Stopped)
            return;
        QMetaObject::invokeMethod(
            this, [this, right = result == PinCheck::Right] { checkFinished(right); }, Qt::QueuedConnection);
    });
}

void PinPrompt::stopCheck()
{
    if (!checker_.joinable())
        return;
    checker_.request_stop();
    checker_.join();
}

void PinPrompt::checkFinished(bool right)
{
    if (!checker_.joinable())
        return; // stopped after it had answered
    checker_.join();
    idleTimer_.start();
    if (right) {
        guard_->recordRightTry();
        close();
        Q_EMIT accepted();
        return;
    }
    guard_->recordWrongTry();
    if (guard_->locked())
        showLockOut();
    else
        notice_->setText(QStringLiteral("Şifre yanlış. Kalan deneme: %1").arg(guard_->triesLeft()));
}

void PinPrompt::showDots()
{
    dots_->setText(QString(std::min(typed_.size(), qsizetype{kMaxPinLength}), QChar(0x25CF)));
}

void PinPrompt::showLockOut()
{
    const qint64 left = guard_->lockedForMs();
    if (left <= 0) {
        if (lockOutTimer_.isActive()) {
            lockOutTimer_.stop();
            notice_->clear();
        }
        return;
    }
    const qint64 seconds = (left + 999) / 1000;
    notice_->setText(
        QStringLiteral("Çok fazla yanlış deneme. %1 saniye sonra yeniden deneyin.").arg(seconds));
    if (!lockOutTimer_.isActive())
        lockOutTimer_.start();
}

} // namespace sorvelin::kilit

#include "moc_PinPrompt.cpp"
