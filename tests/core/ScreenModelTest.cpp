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

ScanAnswer answer(ScanAnswer::Kind kind, const QString& code, const QString& problem = {})
{
    ScanAnswer a;
    a.kind = kind;
    a.code = code;
    a.problem = problem;
    if (kind == ScanAnswer::Kind::Found) {
        a.product.barcode = code;
        a.product.name = QStringLiteral("Elma");
        a.product.rows[0] = {true, QStringLiteral("Satış"), QStringLiteral("3,50 TL"), 3.5, {}};
    }
    return a;
}

class ScreenModelTest : public ::testing::Test {
protected:
    void open(ScreenOptions options = {})
    {
        model = std::make_unique<ScreenModel>(service, options);
        model->windowShown();
        model->runOpening();
    }
    void type(const QString& keys)
    {
        for (const QChar c : keys)
            model->key(c);
    }

    sorvelin::test::MessageRecorder messages; // where the program shows errors
    StubScanService service;
    std::unique_ptr<ScreenModel> model;
};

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
        service.scanned.clear();
        type(r.keys);
        EXPECT_EQ(service.scanned, r.scanned);
        EXPECT_EQ(model->buffer(), r.bufferAfter);
    }
}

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
        EXPECT_EQ(model->shown(), Shown::Idle) << "nothing shown until the answer comes";
        service.answer(answer(r.kind, QStringLiteral("YOK"), QStringLiteral("Sunucu yanıt vermiyor.")));
        EXPECT_EQ(model->shown(), r.shown);
        EXPECT_EQ(model->notFoundCode(), r.notFoundCode);
        EXPECT_EQ(model->notice(), r.notice);
        EXPECT_EQ(model->notFoundTimer().isActive(), !r.notFoundCode.isEmpty());
        EXPECT_EQ(model->product().name, r.kind == Kind::Found ? QStringLiteral("Elma") : QString());
    }
}

TEST_F(ScreenModelTest, shouldClearTheNoticeAndTheWordWithTheNextProductAndThePendingScan)
{
    ScreenOptions options;
    options.notFoundWord = true;
    open(options);
    service.answer(answer(ScanAnswer::Kind::Unavailable, QStringLiteral("A1"), QStringLiteral("x")));
    ASSERT_FALSE(model->notice().isEmpty());
    service.answer(answer(ScanAnswer::Kind::NotFound, QStringLiteral("YOK")));
    EXPECT_TRUE(model->notice().isEmpty()) << "an answer means the link is there";
    ASSERT_EQ(model->notFoundCode(), QStringLiteral("YOK"));
    service.answer(answer(ScanAnswer::Kind::Found, QStringLiteral("A1")));
    EXPECT_TRUE(model->notFoundCode().isEmpty());
    EXPECT_FALSE(model->notFoundTimer().isActive());

    // A new scan: the product before is gone at once, whenever the answer comes.
    QSignalSpy changed(model.get(), &ScreenModel::shownChanged);
    type(QStringLiteral("B2\r"));
    EXPECT_EQ(model->shown(), Shown::Pending);
    EXPECT_EQ(model->product().name, QString());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ScreenModelTest, shouldCountDownToTheIdleViewAndRestartAtEveryKey)
{
    open();
    service.answer(answer(ScanAnswer::Kind::Found, QStringLiteral("A1")));
    QSignalSpy remaining(model.get(), &ScreenModel::countdownChanged);
    for (int tick = 1; tick < ScreenModel::kIdleTicks; ++tick)
        model->tick();
    EXPECT_EQ(model->shown(), Shown::Product);
    model->key(u'7'); // typing keeps the product up
    EXPECT_EQ(model->idleTicks(), 0);
    for (int tick = 1; tick <= ScreenModel::kIdleTicks; ++tick)
        model->tick();
    EXPECT_EQ(model->shown(), Shown::Idle);
    EXPECT_EQ(model->buffer(), QString()) << "the idle view starts a clean buffer";
    ASSERT_FALSE(remaining.isEmpty());
    EXPECT_EQ(remaining.first().first().toInt(), ScreenModel::kIdleTicks - 1);
    EXPECT_EQ(remaining.last().first().toInt(), 0);
    EXPECT_TRUE(model->countdownTimer().isActive());
    EXPECT_EQ(model->countdownTimer().interval(), 1000);
}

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
        model = std::make_unique<ScreenModel>(service, options);
        QSignalSpy box(model.get(), &ScreenModel::startupMessage);
        QSignalSpy finished(model.get(), &ScreenModel::openingFinished);
        model->windowShown();
        model->runOpening();
        EXPECT_EQ(model->opening(), Opening::NotReady);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_EQ(box.count(), r.inBand ? 0 : 1);
        if (!r.inBand) {
            EXPECT_EQ(box.first().first().toString(), r.said);
        }
        EXPECT_EQ(model->notice(), r.inBand ? r.said : QString());
        EXPECT_FALSE(model->countdownTimer().isActive());
    }
}

TEST_F(ScreenModelTest, shouldFinishTheOpeningWhenAServerItWaitedForAnswers)
{
    service.outcome = {false, QStringLiteral("Veritabanı bağlantısı yapılamadı."), true};
    open();
    ASSERT_EQ(model->opening(), Opening::NotReady);
    QSignalSpy withdrawn(model.get(), &ScreenModel::startupMessageWithdrawn);
    QSignalSpy finished(model.get(), &ScreenModel::openingFinished);
    service.restore();
    EXPECT_EQ(model->opening(), Opening::Ready);
    EXPECT_EQ(withdrawn.count(), 1);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(model->headings().Baslik[0], QStringLiteral("Satış"));
    EXPECT_TRUE(model->countdownTimer().isActive());
    // The statement is readied just after, not inside the restore.
    EXPECT_EQ(service.prepares, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.prepares == 1; }));

    // A later restore only clears the notice: the opening is over.
    service.restore();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(service.headingLoads, 1);
}

TEST_F(ScreenModelTest, shouldStayNotReadyWhenTheHeadingsCannotBeLoaded)
{
    service.headingsFail = sorvelin::Error(QStringLiteral("Tablo yok"));
    open();
    EXPECT_EQ(model->opening(), Opening::NotReady);
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Tablo yok")}) << "said where errors are shown";
    EXPECT_FALSE(model->countdownTimer().isActive());
    EXPECT_EQ(service.prepares, 0);
}

} // namespace
