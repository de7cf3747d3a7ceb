// SPDX-License-Identifier: MIT
// The screen as a customer sees it, without a window or a store: keys into the buffer, the scan handed
// over, what each answer shows, the countdown back to idle, and the opening as its outcomes go.
#include "core/ScreenModel.h"
#include "support/StubScanService.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Shown = sorvelin::ScreenModel::Shown;
using Opening = sorvelin::ScreenModel::Opening;
using sorvelin::ScanAnswer;
using sorvelin::ScreenModel;
using sorvelin::ScreenOptions;
using sorvelin::test::StubScanService;

// Drives a ScreenModel from both sides: keys go in through type(), and answers, restores and
// failures come from a StubScanService that a test sets up beforehand. open() builds the model,
// reports the window as shown and runs the opening; a test then reads the model's state, its
// timers and its signals. Time is mostly moved by hand, with tick() for the countdown and
// checkDark() for the hours, so few tests wait for the event loop. The dark tests add a clock of
// their own to the same fixture.
ScanAnswer answer(ScanAnswer::Kind kind, const QString& code, const QString& problem = {})
{
    ScanAnswer a;
    a.kind = kind;
    a.code = code;
    a.problem = problem;
    // Only a Found answer carries a product. An empty product name in a test therefore means the
    // model holds none, and "Elma" means it took over the one from the answer.
    if (kind == ScanAnswer::Kind::Found) {
        a.product.barcode = code;
        a.product.name = QStringLiteral("Elma");
        a.product.rows[0] = {true, QStringLiteral("Satış"), QStringLiteral("3,50 TL"), 3.5, {}};
    }
    return a;
}

class ScreenModelTest : public ::testing::Test {
protected:
    // Replaces the model of an earlier table row, so each row starts from a new one. The service
    // stays the same: its settings, recorded scans and counts carry over. Signals sent during the
    // opening are gone by the time this returns, so a test that wants them has to build the model
    // itself.
    void open(ScreenOptions options = {})
    {
        model = std::make_unique<ScreenModel>(service, options);
        model->windowShown();
        model->runOpening();
    }
    // Feeds the characters one by one, as a keyboard or scanner would, so a \r in the middle of
    // the string acts as Enter there and the rest goes on into the next code.
    void type(const QString& keys)
    {
        for (const QChar c : keys)
            model->key(c);
    }

    sorvelin::test::MessageRecorder messages; // where the program shows errors
    // Declared before the model, so it is destroyed after it; the model is built on this object
    // and must not outlive it.
    StubScanService service;
    // Null until a test calls open() or builds one itself.
    std::unique_ptr<ScreenModel> model;
};

// Enter hands over the trimmed text and empties the buffer, but only if something is left after
// trimming. With two blanks nothing is scanned and both blanks stay. In the CR LF row the line
// feed neither makes a scan of its own nor gets into the second code, so the list is exactly 869
// and 12.
TEST_F(ScreenModelTest, shouldHandTheTrimmedBufferOverOnEnterAndNothingElse)
{
    const struct {
        const char* what;
        QString keys;
        QStringList scanned;
        QString bufferAfter;
    } rows[] = {
        {"a code and Enter", QStringLiteral("869\r"), {QStringLiteral("869")}, {}},
        {"a scanner's CR LF", QStringLiteral("869\r\n12\r"), {QStringLiteral("869"), QStringLiteral("12")}, {}},
        {"blanks around the code", QStringLiteral(" 869 \t\r"), {QStringLiteral("869")}, {}},
        {"Enter on an empty buffer", QStringLiteral("\r"), {}, {}},
        {"a buffer of blanks stays as typed", QStringLiteral("  \r"), {}, QStringLiteral("  ")},
        {"no Enter yet", QStringLiteral("869"), {}, QStringLiteral("869")},
        {"every character but Enter as typed", QStringLiteral("aÇ-/ \r"), {QStringLiteral("aÇ-/")}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        open();
        // The service is shared by the rows, so the codes of the row before would otherwise be
        // counted again.
        service.scanned.clear();
        type(r.keys);
        EXPECT_EQ(service.scanned, r.scanned);
        // A default QString equals an empty one, so the rows with {} ask for an emptied buffer.
        EXPECT_EQ(model->buffer(), r.bufferAfter);
    }
}

// Of the three kinds only Found leaves the idle view. The other two stay there and differ in what
// lies over it: the code that was not found, if the option is on, or a notice made of a fixed
// first line and the service's problem on the second.
TEST_F(ScreenModelTest, shouldShowWhatEachAnswerSays)
{
    using Kind = ScanAnswer::Kind;
    const struct {
        const char* what;
        bool notFoundWord;
        Kind kind;
        Shown shown;
        QString notFoundCode;
        QString notice;
    } rows[] = {
        {"found", false, Kind::Found, Shown::Product, {}, {}},
        {"not found, the word off", false, Kind::NotFound, Shown::Idle, {}, {}},
        {"not found, the word on", true, Kind::NotFound, Shown::Idle, QStringLiteral("YOK"), {}},
        {"unavailable", true, Kind::Unavailable, Shown::Idle, {},
         QStringLiteral("Veritabanına ulaşılamıyor\nSunucu yanıt vermiyor.")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ScreenOptions options;
        options.notFoundWord = r.notFoundWord;
        open(options);
        type(QStringLiteral("YOK\r"));
        // A scan from the idle view leaves the view at Idle; Pending is for a scan that takes a
        // product off the screen, as the next test shows.
        EXPECT_EQ(model->shown(), Shown::Idle) << "nothing shown until the answer comes";
        // The problem text is passed with every kind, so the empty notice in the first three rows
        // shows that the model uses it for Unavailable alone.
        service.answer(answer(r.kind, QStringLiteral("YOK"), QStringLiteral("Sunucu yanıt vermiyor.")));
        EXPECT_EQ(model->shown(), r.shown);
        EXPECT_EQ(model->notFoundCode(), r.notFoundCode);
        EXPECT_EQ(model->notice(), r.notice);
        // The timer belongs to the not-found code: it runs exactly when there is one to show, so
        // with the option off it must not start.
        EXPECT_EQ(model->notFoundTimer().isActive(), !r.notFoundCode.isEmpty());
        EXPECT_EQ(model->product().name, r.kind == Kind::Found ? QStringLiteral("Elma") : QString());
    }
}

TEST_F(ScreenModelTest, shouldClearTheNoticeAndTheWordWithTheNextProductAndThePendingScan)
{
    ScreenOptions options;
    options.notFoundWord = true;
    open(options);
    // No scan was typed before these answers; the model shows what an answer says all the same,
    // which lets the test chain three of them.
    service.answer(answer(ScanAnswer::Kind::Unavailable, QStringLiteral("A1"), QStringLiteral("x")));
    ASSERT_FALSE(model->notice().isEmpty());
    service.answer(answer(ScanAnswer::Kind::NotFound, QStringLiteral("YOK")));
    EXPECT_TRUE(model->notice().isEmpty()) << "an answer means the link is there";
    ASSERT_EQ(model->notFoundCode(), QStringLiteral("YOK"));
    // A product replaces the word and must stop its timer too, not just empty the text.
    service.answer(answer(ScanAnswer::Kind::Found, QStringLiteral("A1")));
    EXPECT_TRUE(model->notFoundCode().isEmpty());
    EXPECT_FALSE(model->notFoundTimer().isActive());

    // A new scan: the product before is gone at once, whenever the answer comes.
    QSignalSpy changed(model.get(), &ScreenModel::shownChanged);
    type(QStringLiteral("B2\r"));
    EXPECT_EQ(model->shown(), Shown::Pending);
    EXPECT_EQ(model->product().name, QString());
    // Removing the product and going to Pending is one change for the view, not two signals.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ScreenModelTest, shouldCountDownToTheIdleViewAndRestartAtEveryKey)
{
    open();
    service.answer(answer(ScanAnswer::Kind::Found, QStringLiteral("A1")));
    QSignalSpy remaining(model.get(), &ScreenModel::countdownChanged);
    // Runs one tick short of the limit, so the product must still be up. The ticks are called
    // directly; the model's own timer needs a running event loop and does not add to them here.
    for (int tick = 1; tick < ScreenModel::kIdleTicks; ++tick)
        model->tick();
    EXPECT_EQ(model->shown(), Shown::Product);
    model->key(u'7'); // typing keeps the product up
    // The key sets the count back to 0, so a full kIdleTicks is needed from here. Without the
    // restart the very next tick would end the view.
    EXPECT_EQ(model->idleTicks(), 0);
    for (int tick = 1; tick <= ScreenModel::kIdleTicks; ++tick)
        model->tick();
    EXPECT_EQ(model->shown(), Shown::Idle);
    // The 7 typed above is still in the buffer until then; left there, it would become the front
    // of the next customer's code.
    EXPECT_EQ(model->buffer(), QString()) << "the idle view starts a clean buffer";
    ASSERT_FALSE(remaining.isEmpty());
    // The signal carries the ticks that are left, not those gone by: kIdleTicks - 1 after the
    // first tick, down to 0 on the one that goes idle.
    EXPECT_EQ(remaining.first().first().toInt(), ScreenModel::kIdleTicks - 1);
    EXPECT_EQ(remaining.last().first().toInt(), 0);
    // The timer goes on in the idle view. At 1000 ms a tick is one second, so kIdleTicks can be
    // read as seconds.
    EXPECT_TRUE(model->countdownTimer().isActive());
    EXPECT_EQ(model->countdownTimer().interval(), 1000);
}

// The reason goes to exactly one place: the startupMessage signal for a box, or the notice for the
// band. In the rows without a data folder the service's outcome still holds the connection text,
// yet the folder text is expected, so the missing folder takes precedence.
TEST_F(ScreenModelTest, shouldSayWhyTheOpeningFailedInABoxOrInTheBand)
{
    const struct {
        const char* what;
        bool dataFolder;
        bool inBand;
        QString said;
    } rows[] = {
        {"no data folder, box", false, false, QStringLiteral("Veritabanı seçimi yapılmamıştır.")},
        {"no data folder, band", false, true, QStringLiteral("Veritabanı seçimi yapılmamıştır.")},
        {"no connection, box", true, false, QStringLiteral("Veritabanı bağlantısı yapılamadı.")},
        {"no connection, band", true, true, QStringLiteral("Veritabanı bağlantısı yapılamadı.")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        service.dataFolder = r.dataFolder;
        service.outcome = {false, QStringLiteral("Veritabanı bağlantısı yapılamadı."), false};
        ScreenOptions options;
        options.problemsInBand = r.inBand;
        // Built here and not through open(), because the spies have to be connected before
        // runOpening() sends its signals.
        model = std::make_unique<ScreenModel>(service, options);
        QSignalSpy box(model.get(), &ScreenModel::startupMessage);
        QSignalSpy finished(model.get(), &ScreenModel::openingFinished);
        model->windowShown();
        model->runOpening();
        EXPECT_EQ(model->opening(), Opening::NotReady);
        // An assertion that stops the test, since the next line reads the first recorded signal
        // and needs one to be there.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_EQ(box.count(), r.inBand ? 0 : 1);
        if (!r.inBand) {
            EXPECT_EQ(box.first().first().toString(), r.said);
        }
        EXPECT_EQ(model->notice(), r.inBand ? r.said : QString());
        // A failed opening leaves the countdown stopped; it starts only once the opening is Ready.
        EXPECT_FALSE(model->countdownTimer().isActive());
    }
}

TEST_F(ScreenModelTest, shouldFinishTheOpeningWhenAServerItWaitedForAnswers)
{
    // The last flag is what differs from the failing table above: here the service goes on waiting
    // for its server, and restore() plays the moment it answers.
    service.outcome = {false, QStringLiteral("Veritabanı bağlantısı yapılamadı."), true};
    open();
    ASSERT_EQ(model->opening(), Opening::NotReady);
    // Both spies start after the failed opening, so its own finished(false) is not counted and the
    // figures below belong to the restore alone.
    QSignalSpy withdrawn(model.get(), &ScreenModel::startupMessageWithdrawn);
    QSignalSpy finished(model.get(), &ScreenModel::openingFinished);
    service.restore();
    EXPECT_EQ(model->opening(), Opening::Ready);
    EXPECT_EQ(withdrawn.count(), 1);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    // The headings are loaded as part of the restore; the opening could not ask for them without a
    // connection.
    EXPECT_EQ(model->headings().Baslik[0], QStringLiteral("Satış"));
    EXPECT_TRUE(model->countdownTimer().isActive());
    // The statement is readied just after, not inside the restore.
    EXPECT_EQ(service.prepares, 0);
    // The wait runs the event loop, which is what lets the deferred prepare happen; the check for
    // 0 just before it holds because no events have been handled since the restore.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.prepares == 1; }));

    // A later restore only clears the notice: the opening is over.
    service.restore();
    EXPECT_EQ(finished.count(), 1);
    // One load in all: the failed opening made none, and the second restore does not ask again.
    EXPECT_EQ(service.headingLoads, 1);
}

// A working connection is not enough: the opening becomes Ready only after the headings are
// loaded. If that fails, neither the countdown nor the preparing of the statement is started.
TEST_F(ScreenModelTest, shouldStayNotReadyWhenTheHeadingsCannotBeLoaded)
{
    service.headingsFail = sorvelin::Error(QStringLiteral("Tablo yok"));
    open();
    EXPECT_EQ(model->opening(), Opening::NotReady);
    // The whole list is compared, so the error must be shown once and with nothing else beside it.
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Tablo yok")}) << "said where errors are shown";
    EXPECT_FALSE(model->countdownTimer().isActive());
    EXPECT_EQ(service.prepares, 0);
}

// ---- Last known prices ---------------------------------------------------------------------------

ScanAnswer lastKnown(const QString& code, const QDateTime& readAt)
{
    // Starts as a Found answer because only that kind gets a product filled in; the kind is
    // changed afterwards.
    ScanAnswer a = answer(ScanAnswer::Kind::Found, code);
    a.kind = ScanAnswer::Kind::LastKnown;
    a.problem = QStringLiteral("Sunucuyla bağlantı koptu.");
    // The time is handed over in UTC while the expected lines are in local time, so the model has
    // to convert it before it writes 14:32.
    a.readAt = readAt.toUTC();
    return a;
}

// What the station read before, marked with when, under the band that says why the server did not
// answer; it goes as any product goes.
TEST_F(ScreenModelTest, shouldShowALastKnownPriceWithItsTimeUnderTheBand)
{
    // The fixed clock decides what counts as today. Read on 12 March, the same day, the line shows
    // only 14:32; read on 11 March it shows the date as well, with the hour padded: 11.03.2025
    // 09:05.
    const QDateTime now(QDate(2025, 3, 12), QTime(18, 0));
    const struct {
        const char* what;
        QDateTime readAt;
        QString line;
    } rows[] = {
        {"read today", QDateTime(QDate(2025, 3, 12), QTime(14, 32)), QStringLiteral("Son bilinen fiyat · 14:32")},
        {"read yesterday", QDateTime(QDate(2025, 3, 11), QTime(9, 5)),
         QStringLiteral("Son bilinen fiyat · 11.03.2025 09:05")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ScreenOptions options;
        options.notFoundWord = true;
        options.clock = [now] { return now; };
        open(options);
        // Puts the not-found word up first, so that the check further down can see the last known
        // price take it away.
        service.answer(answer(ScanAnswer::Kind::NotFound, QStringLiteral("YOK")));
        type(QStringLiteral("A1\r"));
        service.answer(lastKnown(QStringLiteral("A1"), r.readAt));
        EXPECT_EQ(model->shown(), Shown::Product);
        EXPECT_EQ(model->product().name, QStringLiteral("Elma"));
        EXPECT_EQ(model->product().rows[0].text, QStringLiteral("3,50 TL"));
        EXPECT_EQ(model->product().lastKnown, r.line);
        EXPECT_EQ(model->notice(), QStringLiteral("Veritabanına ulaşılamıyor\nSunucuyla bağlantı koptu."));
        EXPECT_TRUE(model->notFoundCode().isEmpty());

        // The server answers the next scan: its product is shown as always, without the line or band.
        service.answer(answer(ScanAnswer::Kind::Found, QStringLiteral("A1")));
        EXPECT_TRUE(model->product().lastKnown.isEmpty());
        EXPECT_TRUE(model->notice().isEmpty());

        // Brings the last known price back, so that the countdown below has its line to remove and
        // not just a plain product.
        service.answer(lastKnown(QStringLiteral("A1"), r.readAt));
        for (int tick = 1; tick <= ScreenModel::kIdleTicks; ++tick)
            model->tick();
        EXPECT_EQ(model->shown(), Shown::Idle);
        EXPECT_TRUE(model->product().lastKnown.isEmpty());
        // The last-known timer stands in only where no countdown runs. After a successful opening
        // the ticks alone take the price away.
        EXPECT_FALSE(model->lastKnownTimer().isActive()) << "the countdown runs";
    }
}

// A station whose server has not answered since it started has no countdown (and keeps its start-up
// title); a last known price still goes back to the idle view after as long, counted from the last key.
TEST_F(ScreenModelTest, shouldTakeALastKnownPriceAwayBeforeTheOpeningHasEnded)
{
    // Fails the opening while the service keeps waiting, which leaves the model NotReady with its
    // countdown stopped.
    service.outcome = {false, QStringLiteral("Veritabanı bağlantısı yapılamadı."), true};
    ScreenOptions options;
    options.problemsInBand = true;
    open(options);
    ASSERT_FALSE(model->countdownTimer().isActive());
    QSignalSpy title(model.get(), &ScreenModel::countdownChanged);
    service.answer(lastKnown(QStringLiteral("A1"), QDateTime::currentDateTime()));
    EXPECT_EQ(model->shown(), Shown::Product);
    EXPECT_TRUE(model->lastKnownTimer().isActive());
    // kIdleTicks seconds as one single interval, the same span the countdown would take tick by
    // tick.
    EXPECT_EQ(model->lastKnownTimer().interval(), ScreenModel::kIdleTicks * 1000);
    model->key(u'8');
    EXPECT_TRUE(model->lastKnownTimer().isActive()) << "a key starts it again";

    // Shortens the wait to a millisecond, so the real timeout runs without the test lasting as
    // long as a customer would wait.
    model->lastKnownTimer().setInterval(1);
    model->lastKnownTimer().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->shown() == Shown::Idle; }));
    // The 8 typed above is dropped, just as the countdown drops a half-typed code.
    EXPECT_EQ(model->buffer(), QString());
    EXPECT_TRUE(title.isEmpty()) << "the title keeps what it said";
    EXPECT_FALSE(model->countdownTimer().isActive());
}

// ---- Dark hours ----------------------------------------------------------------------------------

class ScreenModelDarkTest : public ScreenModelTest {
protected:
    // The model reads the hours on this clock; a test moves it and asks the model to look.
    QDateTime now{QDate(2024, 3, 15), QTime(23, 0)};

    // The hours are written as in the settings and read by ReadDarkHours. The clock captures the
    // fixture, not a copy of the time, so a later change to now is what the model reads next. A
    // start time must be set before this call, because the opening already looks at the clock.
    void openDark(const char16_t* hours)
    {
        ScreenOptions options;
        options.notFoundWord = true;
        options.darkHours = sorvelin::ekran::ReadDarkHours(QString::fromUtf16(hours)).hours;
        options.clock = [this] { return now; };
        open(options);
    }
    // Moves only the time of day and keeps the date, then asks for the check that the dark timer
    // would otherwise make.
    void setTime(QTime time)
    {
        now.setTime(time);
        model->checkDark();
    }
    // One full countdown when no tick has passed since the last key or answer.
    void tickToIdle()
    {
        for (int tick = 0; tick < ScreenModel::kIdleTicks; ++tick)
            model->tick();
    }
};

// A range includes its start and excludes its end: 22:00 is dark, 08:00 is light. For 22:00-08:00
// the range runs over midnight, so 23:59:59 and 00:00:01 are both inside. Where two ranges touch
// at 13:00, the second takes over at once.
TEST_F(ScreenModelDarkTest, shouldBeDarkWithinTheHoursFromTheStartAndFollowTheClock)
{
    const struct {
        const char* what;
        const char16_t* hours;
        QTime start;
        bool darkAtStart;
        QTime later;
        bool darkLater;
    } rows[] = {
        {"no hours", u"", QTime(23, 0), false, QTime(3, 0), false},
        {"within, to the end", u"22:00-08:00", QTime(23, 0), true, QTime(8, 0), false},
        {"before, into them", u"22:00-08:00", QTime(21, 59, 59), false, QTime(22, 0), true},
        {"across midnight", u"22:00-08:00", QTime(23, 59, 59), true, QTime(0, 0, 1), true},
        {"between two ranges", u"12:30-13:30, 22:00-07:30", QTime(13, 29), true, QTime(13, 30), false},
        {"touching ranges", u"12:00-13:00, 13:00-14:00", QTime(12, 59, 59), true, QTime(13, 0), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        now.setTime(r.start);
        openDark(r.hours);
        EXPECT_EQ(model->dark(), r.darkAtStart);
        // The clock is read on a timer of its own, only when there are hours to read it for.
        EXPECT_EQ(model->darkTimer().isActive(), r.hours[0] != u'\0');
        // Connected after the opening, so the state at the start is not counted as a change.
        QSignalSpy changed(model.get(), &ScreenModel::darkChanged);
        setTime(r.later);
        EXPECT_EQ(model->dark(), r.darkLater);
        // The signal goes out only when the state turns. From 12:59:59 to 13:00 with touching
        // ranges the screen stays dark, so none is expected.
        EXPECT_EQ(changed.count(), r.darkAtStart == r.darkLater ? 0 : 1);
        EXPECT_EQ(model->shown(), Shown::Idle);
    }
}

// Enter wakes the screen before the answer is there, and any of these three answers keeps it light
// for a full countdown, even those that leave the view at Idle.
TEST_F(ScreenModelDarkTest, shouldWakeForAScanShowItsAnswerAndGoDarkWithTheCountdown)
{
    using Kind = ScanAnswer::Kind;
    for (const Kind kind : {Kind::Found, Kind::NotFound, Kind::Unavailable}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Shown shown = kind == Kind::Found ? Shown::Product : Shown::Idle;
        now.setTime(QTime(23, 0));
        openDark(u"22:00-08:00");
        ASSERT_TRUE(model->dark());
        QSignalSpy changed(model.get(), &ScreenModel::darkChanged);
        type(QStringLiteral("869\r"));
        EXPECT_FALSE(model->dark()) << "light while the answer comes";
        EXPECT_EQ(service.scanned, QStringList{QStringLiteral("869")});
        service.scanned.clear();
        service.answer(answer(kind, QStringLiteral("869"), QStringLiteral("Sunucu yanıt vermiyor.")));
        EXPECT_EQ(model->shown(), shown);
        // The notice must be filled for Unavailable and empty for the other two; comparing the two
        // booleans with != says both in one line.
        EXPECT_TRUE(model->notice().isEmpty() != (kind == Kind::Unavailable));
        // The clock still says dark hours; the scan's countdown decides.
        setTime(QTime(23, 0, 14));
        // One tick short of the limit the screen is still light; the single tick after the loop
        // turns it dark and idle together.
        for (int tick = 1; tick < ScreenModel::kIdleTicks; ++tick)
            model->tick();
        EXPECT_FALSE(model->dark());
        EXPECT_EQ(model->shown(), shown);
        model->tick();
        EXPECT_TRUE(model->dark());
        EXPECT_EQ(model->shown(), Shown::Idle);
        // Once light for the scan, once dark at the end; the clock check in between sends nothing.
        ASSERT_EQ(changed.count(), 2);
        EXPECT_FALSE(changed.at(0).first().toBool());
        EXPECT_TRUE(changed.at(1).first().toBool());
    }
}

TEST_F(ScreenModelDarkTest, shouldSayItGoesDarkBeforeTheIdleViewIsShown)
{
    // A view that starts the idle pictures on the idle view must already know the screen is dark.
    now.setTime(QTime(23, 0));
    openDark(u"22:00-08:00");
    type(QStringLiteral("869\r"));
    service.answer(answer(ScanAnswer::Kind::Found, QStringLiteral("869")));
    QStringList order;
    // Connected only after the answer, so the list holds just what the end of the countdown sends,
    // in the order it is sent.
    QObject::connect(model.get(), &ScreenModel::darkChanged, model.get(), [&] { order << QStringLiteral("dark"); });
    QObject::connect(model.get(), &ScreenModel::shownChanged, model.get(), [&] {
        order << (model->dark() ? QStringLiteral("idle, dark") : QStringLiteral("idle, light"));
    });
    tickToIdle();
    // Swapping the two steps in the model would give "idle, light" first, and a view listening to
    // shownChanged would act on the wrong state.
    EXPECT_EQ(order, (QStringList{QStringLiteral("dark"), QStringLiteral("idle, dark")}));
}

// Only a code that is handed over wakes the screen. The scanned list is never cleared between
// rows, because none of them may add to it.
TEST_F(ScreenModelDarkTest, shouldStayDarkForKeysThatAreNoScan)
{
    const struct {
        const char* what;
        QString keys;
    } rows[] = {
        {"Enter on an empty buffer", QStringLiteral("\r")},
        {"blanks and Enter", QStringLiteral("  \r")},
        {"a code without Enter", QStringLiteral("869")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        openDark(u"22:00-08:00");
        type(r.keys);
        EXPECT_TRUE(model->dark());
        EXPECT_TRUE(service.scanned.isEmpty());
    }
}

// The scan starts ten seconds before the range ends and its product is still up at 08:00:05. When
// the countdown ends, the clock is asked again and the hours are over, so the screen stays light.
TEST_F(ScreenModelDarkTest, shouldComeOutOfTheHoursLightWhileAScanIsShown)
{
    now.setTime(QTime(7, 59, 50));
    openDark(u"22:00-08:00");
    type(QStringLiteral("869\r"));
    service.answer(answer(ScanAnswer::Kind::Found, QStringLiteral("869")));
    // Connected after the scan, so the change to light that the scan caused is left out of the
    // count.
    QSignalSpy changed(model.get(), &ScreenModel::darkChanged);
    setTime(QTime(8, 0, 5));
    tickToIdle();
    EXPECT_FALSE(model->dark());
    EXPECT_EQ(changed.count(), 0) << "light all along";
}

} // namespace
