// SPDX-License-Identifier: MIT
// The PIN prompt driven through the keyboard as staff and a scanner use it, over a stand-in main
// window whose key preview swallows every key typed into it, as the real one does. The guard's clock
// is the test's own, so lock-outs and key bursts take no waiting.
#include "Kilit/PinPrompt.h"
#include "Kilit/PinGuard.h"
#include "Kilit/PinHash.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using sorvelin::kilit::PinGuard;
using sorvelin::kilit::PinPrompt;

namespace {

// Checks what becomes of keys typed into an open prompt: taken as the PIN, refused, or handed on
// as a scan. The fixture hangs on one number, now: the typing helpers advance it before each key
// and the guard reads it through a lambda, so key gaps and lock-outs run on the same clock.
// openPrompt has to come first, because it waits for the prompt to have the focus and sets
// current, which typeAndEnter watches for the answer. Outcomes are read from signal spies, the
// notice label, the guard's remaining tries and the window's buffer, which fills only when a key
// goes astray.
const QString kPin = QStringLiteral("2468");

// "2468" hashed once, outside the test: every prompt starts from it without a derivation of its own.
const QString kStored = QStringLiteral(
    "pbkdf2-sha256$100000$EBESExQVFhcYGRobHB0eHw==$OEmRudouyi9rxNT87nSEFkrbKc5y8WryhTjQKM3uSls=");

// Stands for the main window: keys typed into any of its widgets go to its barcode buffer and no
// further, and Ctrl+Alt+A is a window shortcut on it.
class StandInWindow : public QWidget {
public:
    QString buffer;
    int shortcutHits = 0;

    StandInWindow()
    {
        setGeometry(120, 80, 1000, 700);
        // Installed on the application, not on this window, so it sees a key before whichever
        // child widget it is meant for. Qt drops the filter by itself when this object is
        // destroyed.
        qApp->installEventFilter(this);
        auto* settings = new QAction(this);
        settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+A")));
        settings->setShortcutContext(Qt::WindowShortcut);
        // An action's shortcut works only once the action belongs to a widget; without this line
        // shortcutHits would stay 0 whatever the prompt let through.
        addAction(settings);
        connect(settings, &QAction::triggered, this, [this] { ++shortcutHits; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget test must come before the cast, since an application filter also sees events
        // for objects that are no widgets. The prompt is a window of its own, so window() differs
        // from this for it and its keys pass untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != this)
            return false;
        buffer += static_cast<QKeyEvent*>(event)->text();
        return true;
    }
};

class PinPromptTest : public ::testing::Test {
protected:
    // Milliseconds, moved only by the tests. It is declared before guard so that it has its value
    // before the guard can call the clock.
    qint64 now = 1'000'000;
    std::shared_ptr<PinGuard> guard = std::make_shared<PinGuard>([this] { return now; });
    StandInWindow window;

    void SetUp() override
    {
        window.show();
        // Key presses follow the focus, so a test that began before the window was active could
        // type into nothing; the assertion ends it here instead.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QPointer<PinPrompt> openPrompt(const QString& stored = kStored)
    {
        auto* prompt = new PinPrompt(stored, guard, &window);
        current = prompt;
        prompt->open();
        // Not qWaitForWindowActive: a tool window counts as active as soon as its parent is.
        EXPECT_TRUE(QTest::qWaitFor([prompt] { return QApplication::focusWidget() == prompt; }));
        // A QPointer, because the prompt can be deleted after it closes: the pointer then turns
        // null and closed() still gives an answer.
        return prompt;
    }
    QPointer<PinPrompt> current;

    // Keys go wherever the keyboard focus is, as a real keyboard's do.
    static QWidget* focused()
    {
        QWidget* target = QApplication::focusWidget();
        return target != nullptr ? target : QApplication::activeWindow();
    }

    // The gap is added before each key, the first one included, so the first key also lies gapMs
    // after whatever was typed before it.
    void type(const QString& keys, qint64 gapMs = 180)
    {
        for (const QChar c : keys) {
            now += gapMs;
            QTest::keyClick(focused(), c.toLatin1());
        }
    }

    // Enter gets a gap of its own: n keys and Enter move the clock by (n + 1) * gapMs, which is
    // 900 ms for a four-digit PIN at 180 ms. Used directly when a test has to look at the prompt
    // while the check still runs.
    void typeAndEnterWithoutWaiting(const QString& keys, qint64 gapMs = 180)
    {
        type(keys, gapMs);
        now += gapMs;
        QTest::keyClick(focused(), Qt::Key_Return);
    }

    // Also waits for the answer to a PIN, which comes from another thread.
    void typeAndEnter(const QString& keys, qint64 gapMs = 180)
    {
        typeAndEnterWithoutWaiting(keys, gapMs);
        // The null test comes first because a prompt that closed may already be deleted. The wait
        // takes real time and leaves now alone, so now still holds the moment of the Enter
        // afterwards.
        EXPECT_TRUE(QTest::qWaitFor([this] { return current.isNull() || !current->checking(); }, 30'000));
    }

    static QString notice(const PinPrompt* prompt)
    {
        return prompt->findChild<QLabel*>(QStringLiteral("pinNotice"))->text();
    }

    // Hidden counts as closed, since deletion may come later than the closing.
    static bool closed(const QPointer<PinPrompt>& prompt) { return prompt.isNull() || !prompt->isVisible(); }
};

TEST_F(PinPromptTest, shouldTakeTheKeyboardCentredOnItsWindowWithTitle)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    EXPECT_TRUE(prompt->isWindow());
    EXPECT_TRUE(prompt->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QPoint offset = prompt->frameGeometry().center() - window.frameGeometry().center();
    // Allows two pixels in all, across and down together, for the rounding of centres in integer
    // coordinates.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    const auto labels = prompt->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* l) { return l->text() == QStringLiteral("Ayar şifresi"); }));
}

TEST_F(PinPromptTest, shouldAcceptTheRightPinAndClose)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);
    QSignalSpy scanned(prompt.data(), &PinPrompt::scanned);

    typeAndEnter(kPin);

    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(scanned.count(), 0);
    EXPECT_TRUE(closed(prompt));
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
}

TEST_F(PinPromptTest, shouldShowDotsAndNeverLetDigitsReachTheWindowOrItsShortcuts)
{
    const QPointer<PinPrompt> prompt = openPrompt();

    type(QStringLiteral("246"));
    const QLabel* dots = prompt->findChild<QLabel*>(QStringLiteral("pinDots"));
    EXPECT_EQ(dots->text(), QString(3, QChar(0x25CF)));
    // Looks at every label, not just the dots, so the digits may not turn up in the notice or the
    // title either.
    for (const QLabel* label : prompt->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("246"))) << label->text().toStdString();
    QTest::keyClick(focused(), Qt::Key_Backspace);
    EXPECT_EQ(dots->text(), QString(2, QChar(0x25CF)));
    // Would raise shortcutHits if it reached the window. The PIN completed further down also shows
    // that it left no character in the entry.
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);

    EXPECT_TRUE(window.buffer.isEmpty()) << window.buffer.toStdString();
    EXPECT_EQ(window.shortcutHits, 0);
    EXPECT_FALSE(closed(prompt));

    // Backspace took the 6 off: "24" + "68" is the right PIN.
    QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);
    typeAndEnter(QStringLiteral("68"));
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(PinPromptTest, shouldSayWrongAndStayOpenForAWrongPin)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);

    typeAndEnter(QStringLiteral("1357"));

    EXPECT_EQ(accepted.count(), 0);
    EXPECT_FALSE(closed(prompt));
    EXPECT_TRUE(notice(prompt).contains(QStringLiteral("Şifre yanlış"))) << notice(prompt).toStdString();
    // One of three tries is gone; the third wrong one starts the lock-out.
    EXPECT_EQ(guard->triesLeft(), 2);
    EXPECT_TRUE(prompt->findChild<QLabel*>(QStringLiteral("pinDots"))->text().isEmpty());
    EXPECT_TRUE(window.buffer.isEmpty());
}

TEST_F(PinPromptTest, shouldNotCountAnEntryTooShortToBeAPin)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    typeAndEnter(QStringLiteral("12"));
    // A second Enter with no digits typed since the first must not cost a try either.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
    EXPECT_FALSE(closed(prompt));
}

TEST_F(PinPromptTest, shouldRefuseEveryTryForThirtySecondsAfterThreeWrongOnes)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);
    for (const char* wrong : {"1111", "2222", "3333"})
        typeAndEnter(QString::fromLatin1(wrong));
    // The moment of the third wrong Enter, from which the lock-out is measured; waiting for the
    // answer did not move the clock.
    const qint64 lockedAt = now;
    EXPECT_TRUE(notice(prompt).contains(QStringLiteral("30 saniye"))) << notice(prompt).toStdString();

    typeAndEnter(kPin);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_FALSE(closed(prompt));

    // Four digits and Enter, 180 ms apart: the Enter lands a second before the end.
    now = lockedAt + PinGuard::kLockOutMs - 1'000 - 5 * 180;
    typeAndEnter(kPin);
    EXPECT_EQ(accepted.count(), 0);
    // The Enter falls at lockedAt + kLockOutMs - 1000, so one second is left. The leading space
    // keeps "21 saniye" or "11 saniye" from matching.
    EXPECT_TRUE(notice(prompt).contains(QStringLiteral(" 1 saniye"))) << notice(prompt).toStdString();

    // The Enter now falls exactly at lockedAt + kLockOutMs and is accepted, so the lock-out
    // excludes its last millisecond. It also shows that the two refused tries in between did not
    // prolong it.
    now = lockedAt + PinGuard::kLockOutMs - 5 * 180;
    typeAndEnter(kPin);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_TRUE(closed(prompt));
}

TEST_F(PinPromptTest, shouldKeepTheLockOutWhenThePromptIsClosedAndOpenedAgain)
{
    QPointer<PinPrompt> prompt = openPrompt();
    for (const char* wrong : {"1111", "2222", "3333"})
        typeAndEnter(QString::fromLatin1(wrong));
    QTest::keyClick(focused(), Qt::Key_Escape);
    ASSERT_TRUE(closed(prompt));

    // The second prompt shares only the guard with the first, so the lock-out has to live there.
    // Its notice must tell of the lock-out before a key is typed.
    prompt = openPrompt();
    EXPECT_TRUE(notice(prompt).contains(QStringLiteral("saniye"))) << notice(prompt).toStdString();
    QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);
    typeAndEnter(kPin);
    EXPECT_EQ(accepted.count(), 0);

    // More than is needed, as typing has already used up some of the time, but certainly past the
    // end.
    now += PinGuard::kLockOutMs;
    typeAndEnter(kPin);
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(PinPromptTest, shouldCloseOnEscWithoutATry)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);
    QSignalSpy scanned(prompt.data(), &PinPrompt::scanned);
    type(QStringLiteral("24"));
    // Two digits are pending here; Esc must throw them away, neither checking them nor handing
    // them on.
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_TRUE(closed(prompt));
    EXPECT_EQ(accepted.count() + scanned.count(), 0);
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
    EXPECT_TRUE(window.buffer.isEmpty());
}

TEST_F(PinPromptTest, shouldCloseItselfWhenNoKeyComes)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    auto* idle = prompt->findChild<QTimer*>(QStringLiteral("pinIdleTimer"));
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->isActive());
    EXPECT_EQ(idle->interval(), 20'000);

    // The idle timer is a QTimer and runs in real time, not on now, so the test shortens it rather
    // than moving the clock.
    prompt->setIdleTimeout(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(prompt); }, 5000));
}

TEST_F(PinPromptTest, shouldStartTheIdleTimeAgainWithEveryKey)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    auto* idle = prompt->findChild<QTimer*>(QStringLiteral("pinIdleTimer"));
    // Stopped by hand, so that only the key can have set it going again.
    idle->stop();
    type(QStringLiteral("2"));
    EXPECT_TRUE(idle->isActive());
}

// Keys typed into the prompt, the time between them, and whether they are a scan to hand on.
struct InputCase {
    const char* name;
    QString keys;
    qint64 gapMs;
    bool scan;
};
// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.name;
}

class PinPromptInput : public PinPromptTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(PinPromptInput, shouldHandOnAScanWithoutCountingItAsATry)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);
    QSignalSpy scanned(prompt.data(), &PinPrompt::scanned);

    typeAndEnter(GetParam().keys, GetParam().gapMs);

    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(window.buffer.isEmpty()) << window.buffer.toStdString();
    if (GetParam().scan) {
        ASSERT_EQ(scanned.count(), 1);
        // The code is handed on whole and without the Enter that ended it.
        EXPECT_EQ(scanned.at(0).at(0).toString(), GetParam().keys);
        EXPECT_TRUE(closed(prompt));
        EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
    } else {
        EXPECT_EQ(scanned.count(), 0);
        EXPECT_FALSE(closed(prompt));
        // Exactly one try is used, which proves the keys were checked as a PIN and not silently
        // dropped.
        EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries - 1);
    }
}

// The cases sit on both sides of each limit. Six keys 14 ms apart are a scan, while five keys at 4
// ms or eight at 15 ms are not. Thirteen digits or a code with letters is a scan even at 180 ms,
// whereas eight digits are one only when they come fast.
INSTANTIATE_TEST_SUITE_P(
    PinPrompt, PinPromptInput,
    ::testing::Values(InputCase{"ean13Burst", QStringLiteral("8690000000001"), 4, true},
                      InputCase{"ean13Slow", QStringLiteral("8690000000001"), 180, true},
                      InputCase{"ean8Burst", QStringLiteral("86900001"), 4, true},
                      InputCase{"sixKeyBurst", QStringLiteral("123456"), 14, true},
                      InputCase{"codeWithLetters", QStringLiteral("AB-1234"), 180, true},
                      InputCase{"fiveKeyBurst", QStringLiteral("12345"), 4, false},
                      InputCase{"eightDigitsTyped", QStringLiteral("86900001"), 180, false},
                      InputCase{"justTooSlowForAScanner", QStringLiteral("86900001"), 15, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PinPromptTest, shouldHandOnOnlyTheScanWhenItFollowsTypedDigits)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    QSignalSpy scanned(prompt.data(), &PinPrompt::scanned);
    type(QStringLiteral("24"));
    // With the 3 ms that type adds, the scan's first key comes 403 ms after the "4". That pause
    // parts the typed "24" from the scan, which would otherwise read "2486900001".
    now += 400;
    typeAndEnter(QStringLiteral("86900001"), 3);
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_EQ(scanned.at(0).at(0).toString(), QStringLiteral("86900001"));
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
}

TEST_F(PinPromptTest, shouldTellAScanByWhenItsKeysReachedTheServer)
{
    // The window's thread got to the keys 200 ms apart (busy), but the X server took them 4 ms apart.
    const QPointer<PinPrompt> prompt = openPrompt();
    QSignalSpy scanned(prompt.data(), &PinPrompt::scanned);
    const QString code = QStringLiteral("86900001");
    quint64 serverTime = 1'000'000;
    for (const QChar c : code) {
        now += 200;
        // By now the digits are 200 ms apart, which would make them a typed entry like
        // eightDigitsTyped; only these 4 ms steps make them a scan.
        serverTime += 4;
        // Built by hand because the event needs its own timestamp. The key code is counted up from
        // Key_0, so this works for digits only.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - u'0'), Qt::NoModifier, QString(c));
        key.setTimestamp(serverTime);
        QApplication::sendEvent(focused(), &key);
    }
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_EQ(scanned.at(0).at(0).toString(), code);
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
}

TEST_F(PinPromptTest, shouldHandOnAScanEvenDuringALockOut)
{
    const QPointer<PinPrompt> prompt = openPrompt();
    for (const char* wrong : {"1111", "2222", "3333"})
        typeAndEnter(QString::fromLatin1(wrong));
    QSignalSpy scanned(prompt.data(), &PinPrompt::scanned);
    // The lock-out holds back PINs only; a customer's scan must still go through and close the
    // prompt.
    typeAndEnter(QStringLiteral("8690000000001"), 4);
    EXPECT_EQ(scanned.count(), 1);
    EXPECT_TRUE(closed(prompt));
}

TEST_F(PinPromptTest, shouldKeepTheLoopRunningWhileASlowHashIsChecked)
{
    // At the accepted ceiling a check takes seconds: long enough to see the loop go on meanwhile.
    QStringList parts = kStored.split(u'$');
    // Field 1 is the iteration count in "pbkdf2-sha256$100000$salt$key". The key no longer fits
    // the new count, which does not matter, as the check is never left to finish.
    parts[1] = QString::number(sorvelin::kilit::kMaxPinIterations);
    const QPointer<PinPrompt> prompt = openPrompt(parts.join(u'$'));
    QSignalSpy scanned(prompt.data(), &PinPrompt::scanned);

    typeAndEnterWithoutWaiting(kPin);
    ASSERT_TRUE(prompt->checking());
    EXPECT_EQ(notice(prompt), QStringLiteral("Denetleniyor…"));
    // Staff waiting for the answer are not idle.
    prompt->setIdleTimeout(1);
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    // Five ticks of 5 ms take far longer than the 1 ms idle time, so a prompt that counted the
    // wait as idle would have closed by now.
    ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 5; }, 30'000));
    EXPECT_TRUE(prompt->checking());
    EXPECT_FALSE(closed(prompt));

    // A scan still gets through, and the check it cuts short is no try.
    typeAndEnterWithoutWaiting(QStringLiteral("8690000000001"), 4);
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&prompt] { return prompt.isNull(); }));
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
    EXPECT_TRUE(window.buffer.isEmpty()) << window.buffer.toStdString();
}

// A stored value that is no hash the station wrote opens nothing, says so, and costs no try: the right PIN
// over a hash whose iteration count is out of range used to answer "Şifre yanlış" and use one up.
TEST_F(PinPromptTest, shouldRefuseEveryPinWhenTheStoredValueIsUnreadableAndCountNoTry)
{
    QString overRange = kStored;
    overRange.replace(QStringLiteral("$100000$"), QStringLiteral("$10000001$"));
    // Makes sure the replacement found its text; otherwise the stored value would be intact and
    // the right PIN would rightly open it.
    ASSERT_NE(overRange, kStored);
    const struct {
        const char* what;
        QString stored;
    } cases[] = {
        {"damaged", QStringLiteral("pbkdf2-sha256$1$AAAA$BBBB")},
        {"iterations over the range, the right PIN's salt and key", overRange},
        {"not a hash at all", QStringLiteral("2468")},
    };
    for (const auto& c : cases) {
        const QPointer<PinPrompt> prompt = openPrompt(c.stored);
        QSignalSpy accepted(prompt.data(), &PinPrompt::accepted);
        typeAndEnter(kPin);
        EXPECT_EQ(accepted.count(), 0) << c.what;
        EXPECT_FALSE(closed(prompt)) << c.what;
        EXPECT_TRUE(notice(prompt).contains(QStringLiteral("geçersiz"))) << c.what << ": " << notice(prompt).toStdString();
        // The cases share one guard, so a try used up by an earlier one would show here too.
        EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries) << c.what;
        // The refused prompt is still open; it has to go before the next case opens its own and
        // waits for the focus.
        delete prompt.data();
    }
}

} // namespace
