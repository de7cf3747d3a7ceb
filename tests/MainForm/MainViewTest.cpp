// SPDX-License-Identifier: MIT
// The window handed a stub of the scan service: it shows each answer as it comes, keeps taking keys
// while one is awaited, and asks nothing of a database.
#include "uSabitTanim/SectionReaders.h"
#include "MainForm/KioskView.h"
#include "MainForm/MainForm.h"
#include "core/ScanService.h"
#include "Ses/Announcer.h"
#include "Ses/Voice.h"
#include "platform/Fonts.h"
#include "support/StubScanService.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using sorvelin::ScanAnswer;
using sorvelin::test::MessageRecorder;
using sorvelin::test::TempStation;

using sorvelin::test::StubScanService;

ScanAnswer found(const QString& code, const QString& name, const QString& price)
{
    ScanAnswer a;
    a.kind = ScanAnswer::Kind::Found;
    a.code = code;
    a.product.barcode = code;
    a.product.name = name;
    a.product.unit = QStringLiteral("ADET");
    a.product.rows[0] = {true, QStringLiteral("Satış"), price, 1, {}};
    return a;
}

ScanAnswer unavailable(const QString& code)
{
    ScanAnswer a;
    a.kind = ScanAnswer::Kind::Unavailable;
    a.code = code;
    a.problem = QStringLiteral("Sunucu yanıt vermiyor.");
    return a;
}

class MainViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sorvelin::RegisterFontSubstitutes(); }

    void SetUp() override
    {
        makeForm();
        QSignalSpy finished(&form->model(), &sorvelin::ScreenModel::openingFinished);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }));
        ASSERT_TRUE(form->isReady());
    }

    virtual sorvelin::ses::Announcer* announcer() { return nullptr; }
    // The wall clock the model reads dark hours on; empty: the system's.
    virtual std::function<QDateTime()> clock() { return {}; }

    // The window over a model of its own, as the station makes them; the settings file says whether the
    // not-found word shows.
    void makeForm()
    {
        form.reset();
        const sorvelin::ekran::EkranSettings screen = sorvelin::ekran::ReadEkranSettings();
        sorvelin::ScreenOptions options;
        options.notFoundWord = screen.bulunamadi;
        options.darkHours = screen.darkHours;
        options.clock = clock();
        model = std::make_unique<sorvelin::ScreenModel>(service, options);
        form = std::make_unique<TfrMainForm>(*model, screen);
        if (announcer())
            announcer()->follow(*model);
    }

    void scan(const QString& code)
    {
        QTest::keyClicks(form.get(), code);
        QTest::keyClick(form.get(), Qt::Key_Return);
    }
    QString text(const char* name) const { return form->findChild<QLabel*>(QLatin1String(name))->text(); }
    bool idle() const { return form->findChild<QWidget*>(QStringLiteral("PN_Resim"))->isVisibleTo(form.get()); }

    MessageRecorder messages;
    TempStation station; // no settings file: every screen feature off
    StubScanService service;
    std::unique_ptr<sorvelin::ScreenModel> model;
    std::unique_ptr<TfrMainForm> form;
};

TEST_F(MainViewTest, shouldHandTheTrimmedScanOverAndEmptyTheBufferAtOnce)
{
    QTest::keyClicks(form.get(), QStringLiteral(" 869 "));
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_EQ(service.scanned, QStringList{QStringLiteral("869")});
    EXPECT_EQ(form->barcodeBuffer(), QString());
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("Satış"));
}

TEST_F(MainViewTest, shouldShowALateAnswerWithoutTouchingTheNextScanBeingTyped)
{
    scan(QStringLiteral("A1"));
    // The answer is awaited: keys go on being taken.
    QTest::keyClicks(form.get(), QStringLiteral("86"));
    service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL")));
    EXPECT_FALSE(idle());
    EXPECT_EQ(text("Ed_barkod"), QStringLiteral("A1"));
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("3,50 TL"));
    EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("86"));
    EXPECT_EQ(form->idleTicks(), 0);
}

TEST_F(MainViewTest, shouldShowTheBandWhileAScanWaitsAndTheProductWhenItComes)
{
    scan(QStringLiteral("A1"));
    service.answer(unavailable(QStringLiteral("A1")));
    EXPECT_TRUE(idle());
    EXPECT_EQ(form->databaseNotice(), QStringLiteral("Veritabanına ulaşılamıyor\nSunucu yanıt vermiyor."));
    service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL")));
    EXPECT_EQ(form->databaseNotice(), QString());
    EXPECT_FALSE(idle());
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(MainViewTest, shouldGoBackToIdleForAProductNotFound)
{
    service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL")));
    ScanAnswer none;
    none.code = QStringLiteral("YOK");
    service.answer(none);
    EXPECT_TRUE(idle());
    EXPECT_EQ(text("Ed_barkod"), QString());
    EXPECT_EQ(text("Ed_urunadi"), QString());
    EXPECT_EQ(form->notFoundNotice(), QString()) << "the word is off without its setting";
}

// The view value as the service makes it, so the window is tested on what it is really handed.
ScanAnswer campaign(std::size_t campaignRow, std::array<double, 6> prices, QString unit = QStringLiteral("ADET"))
{
    sorvelin::ProductCard card;
    card.urunAdi = QStringLiteral("Zeytinyağı");
    card.birim = unit;
    card.doviz = 1;
    card.cardPrice = prices;
    for (std::size_t i = 0; i < 2; ++i) {
        card.shown[i] = prices[i] > 0;
        card.price[i] = prices[i];
    }
    StubScanService headingsOnly;
    ScanAnswer a;
    a.kind = ScanAnswer::Kind::Found;
    a.code = QStringLiteral("869");
    a.product = sorvelin::MakeProductView(a.code, card, headingsOnly.loadHeadings(), sorvelin::PriceMask(2),
                                          campaignRow);
    return a;
}

TEST_F(MainViewTest, shouldShowADiscountInTheFirstBoxAndTheSalesPriceStruckThrough)
{
    auto shown = [this](const char* name) {
        return form->findChild<QWidget*>(QLatin1String(name))->isVisibleTo(form.get());
    };
    // List price 3 is the campaign price, its own flag off in the view the service made.
    service.answer(campaign(3, {250, 240, 0, 200, 0, 0}));
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("F3"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("200,00 TL"));
    EXPECT_EQ(text("Ed_EskiFiyat"), QStringLiteral("250,00 TL"));
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("Ed_EskiFiyat"))->font().strikeOut());
    EXPECT_EQ(text("LB_Indirim"), QStringLiteral("%20 indirim"));
    EXPECT_TRUE(shown("Ed_EskiFiyat"));
    EXPECT_TRUE(shown("LB_Indirim"));
    EXPECT_TRUE(shown("pn_Fiyati1"));
    EXPECT_FALSE(shown("pn_Fiyati3")) << "the campaign price is shown once, as the main price";
    // The struck price lies right of the boxes, clear of the main price.
    const QWidget* box = form->findChild<QWidget*>(QStringLiteral("pn_SatisFiyatix"));
    EXPECT_GE(form->findChild<QWidget*>(QStringLiteral("Ed_EskiFiyat"))->x(), box->geometry().right());

    // The next product without a discount: as without the setting.
    service.answer(campaign(3, {250, 240, 0, 260, 0, 0}));
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("Satış"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("250,00 TL"));
    EXPECT_FALSE(shown("Ed_EskiFiyat"));
    EXPECT_FALSE(shown("LB_Indirim"));
    EXPECT_FALSE(shown("pn_Fiyati3"));
}

TEST_F(MainViewTest, shouldAskForTheSettingsOnCtrlAltAAndTypeNothing)
{
    QSignalSpy asked(form.get(), &TfrMainForm::settingsRequested);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(form->barcodeBuffer(), QString());
}

// Kiosk mode: the kiosk view takes the product layer's place over the whole window but its status bar,
// and the idle picture, the notice and the not-found word cover the same area.
TEST_F(MainViewTest, shouldShowTheProductInTheKioskViewOverTheWholeWindow)
{
    auto* kiosk = new sorvelin::KioskView;
    kiosk->follow(*model);
    form->setProductLayer(kiosk);
    for (const QSize size : {QSize(800, 480), QSize(1080, 1920), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL")));
        const QWidget* status = form->findChild<QWidget*>(QStringLiteral("RzStatusBar1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk->height() + status->height() == size.height(); }));
        EXPECT_EQ(kiosk->mapTo(form.get(), QPoint(0, 0)), QPoint(0, 0));
        EXPECT_EQ(kiosk->width(), size.width());
        EXPECT_TRUE(kiosk->isVisibleTo(form.get()));
        EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("pn_Main"))->isVisibleTo(form.get()));
        EXPECT_EQ(kiosk->priceLabel(0)->text(), QStringLiteral("3,50 TL"));
        EXPECT_EQ(kiosk->nameLabel()->text(), QStringLiteral("Elma"));

        service.answer(unavailable(QStringLiteral("A1")));
        EXPECT_TRUE(idle());
        EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("PN_Resim"))->geometry(), kiosk->geometry());
        const auto* notice = form->findChild<QLabel*>(QStringLiteral("pn_Uyari"));
        EXPECT_EQ(notice->width(), size.width());
        // As large as the screen's size asks, and whole.
        EXPECT_GE(notice->font().pixelSize(), std::min(size.width(), size.height()) * 38 / 1000);
        EXPECT_LE(notice->heightForWidth(notice->width()), notice->height());
        EXPECT_EQ(kiosk->mainRow(), -1) << "nothing of the product behind the idle view";
    }
}

// The word for a product not found and the database notice: white on translucent maroon, over the
// lightest thing they may cover.
TEST_F(MainViewTest, shouldDrawTheNoticesAtLeastSevenToOne)
{
    const QRegularExpression rgba(QStringLiteral("background: rgba\\((\\d+), (\\d+), (\\d+), (\\d+)\\); color: (\\w+)"));
    for (const char* name : {"pn_Uyari", "pn_Bulunamadi"}) {
        const auto match = rgba.match(form->findChild<QLabel*>(QLatin1String(name))->styleSheet());
        ASSERT_TRUE(match.hasMatch()) << name;
        const QColor band(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                          match.captured(4).toInt());
        const QColor ink(match.captured(5));
        EXPECT_GE(sorvelin::ContrastRatio(ink, sorvelin::Composite(band, Qt::white)), 7.0) << name;
    }
}

// What the window asks its voice to say, in order; "" stands for silence.
class RecordingVoice : public sorvelin::ses::Voice {
public:
    void say(const QString& text) override { said << text; }
    void silence() override { said << QString(); }
    QStringList said;
};

class MainViewSpeechTest : public MainViewTest {
protected:
    sorvelin::ses::Announcer* announcer() override { return &announcer_; }
    RecordingVoice voice;
    sorvelin::ses::Announcer announcer_{voice, 2};
};

TEST_F(MainViewSpeechTest, shouldSayEachProductOnceShownAndStopAtEveryScanIdleViewAndNotice)
{
    voice.said.clear(); // the opening's idle view
    scan(QStringLiteral("A1"));
    service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL")));
    // The stub's rows hold the value 1 behind whatever text they show.
    EXPECT_EQ(voice.said, (QStringList{QString(), QStringLiteral("Elma. 1 lira")}));

    // A new scan cuts before its answer comes; a database notice has no words.
    voice.said.clear();
    scan(QStringLiteral("B2"));
    service.answer(unavailable(QStringLiteral("B2")));
    EXPECT_EQ(voice.said, (QStringList{QString(), QString()}));

    // Not found without the word on screen: nothing said either.
    voice.said.clear();
    ScanAnswer none;
    none.code = QStringLiteral("YOK");
    service.answer(none);
    EXPECT_EQ(voice.said, QStringList{QString()});

    // The idle return stops what is being said.
    service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL")));
    voice.said.clear();
    for (int tick = 0; tick < TfrMainForm::kIdleTicks; ++tick)
        form->Timer_BarkodTimer();
    EXPECT_TRUE(idle());
    EXPECT_EQ(voice.said, QStringList{QString()});
}

TEST_F(MainViewSpeechTest, shouldSayNotFoundOnlyWhenTheScreenSaysIt)
{
    station.writeSettings(QStringLiteral("[Ekran]\nbulunamadi=E\n"));
    makeForm();
    voice.said.clear();
    ScanAnswer none;
    none.code = QStringLiteral("YOK");
    service.answer(none);
    EXPECT_EQ(form->notFoundNotice(), QStringLiteral("Ürün bulunamadı\nYOK"));
    // The idle view stops what was said of the product before; then the word is said.
    EXPECT_EQ(voice.said, (QStringList{QString(), QStringLiteral("Ürün bulunamadı")}));
}

// ---- Last known prices ---------------------------------------------------------------------------

// The clock stands at 18:00; the server cannot answer, and the station read the product at 14:32.
class MainViewLastKnownTest : public MainViewTest {
protected:
    std::function<QDateTime()> clock() override
    {
        return [] { return QDateTime(QDate(2025, 3, 12), QTime(18, 0)); };
    }
    static ScanAnswer lastKnown()
    {
        ScanAnswer a = found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL"));
        a.kind = ScanAnswer::Kind::LastKnown;
        a.problem = QStringLiteral("Sunucuyla bağlantı koptu.");
        a.readAt = QDateTime(QDate(2025, 3, 12), QTime(14, 32)).toUTC();
        return a;
    }
};

TEST_F(MainViewLastKnownTest, shouldSayALastKnownPriceIsOneInBothViewsWithTheBandAsAlways)
{
    const QString line = QStringLiteral("Son bilinen fiyat · 14:32");
    const QString band = QStringLiteral("Veritabanına ulaşılamıyor\nSunucuyla bağlantı koptu.");
    const auto* label = form->findChild<QLabel*>(QStringLiteral("LB_SonBilinen"));
    ASSERT_NE(label, nullptr);
    scan(QStringLiteral("A1"));
    service.answer(lastKnown());
    EXPECT_FALSE(idle());
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("3,50 TL"));
    EXPECT_EQ(form->databaseNotice(), band);
    ASSERT_TRUE(label->isVisibleTo(form.get()));
    EXPECT_EQ(label->text(), line);
    // In the header's free right part, on the barcode's line, whole and clear of the barcode.
    const QWidget* header = form->findChild<QWidget*>(QStringLiteral("RzPanel1"));
    const QLabel* barcode = form->findChild<QLabel*>(QStringLiteral("Ed_barkod"));
    EXPECT_TRUE(header->rect().contains(label->geometry()));
    EXPECT_EQ(label->geometry().bottom(), barcode->geometry().bottom());
    EXPECT_GT(label->x(), barcode->geometry().right());
    EXPECT_GE(label->width(), label->sizeHint().width());

    // The server answers: the line goes with the band.
    service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,75 TL")));
    EXPECT_FALSE(label->isVisibleTo(form.get()));
    EXPECT_EQ(form->databaseNotice(), QString());
    service.answer(lastKnown());
    for (int tick = 0; tick < TfrMainForm::kIdleTicks; ++tick)
        form->Timer_BarkodTimer();
    EXPECT_TRUE(idle());
    EXPECT_FALSE(label->isVisibleTo(form.get()));

    // Kiosk mode: its own view says it; the header's line is not drawn.
    auto* kiosk = new sorvelin::KioskView;
    kiosk->follow(*model);
    form->setProductLayer(kiosk);
    form->resize(1366, 768);
    service.answer(lastKnown());
    EXPECT_EQ(kiosk->lastKnownLabel()->text(), line);
    EXPECT_TRUE(kiosk->lastKnownLabel()->isVisibleTo(kiosk));
    EXPECT_EQ(kiosk->priceLabel(0)->text(), QStringLiteral("3,50 TL"));
    EXPECT_EQ(form->databaseNotice(), band);
    EXPECT_FALSE(label->isVisibleTo(form.get()));
    // The product is laid out above the band, which stands over the screen's bottom: no price under it.
    const auto* notice = form->findChild<QWidget*>(QStringLiteral("pn_Uyari"));
    const int bandTop = notice->mapTo(form.get(), QPoint(0, 0)).y();
    const auto bottomInForm = [&](const QRect& r) { return kiosk->mapTo(form.get(), r.bottomLeft()).y(); };
    ASSERT_FALSE(kiosk->boxes().empty());
    for (const QRect& box : kiosk->boxes())
        EXPECT_LT(bottomInForm(box), bandTop);
    EXPECT_LT(bottomInForm(kiosk->priceLabel(0)->geometry()), bandTop);
    service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,75 TL")));
    EXPECT_FALSE(kiosk->lastKnownLabel()->isVisibleTo(kiosk));
    // The band gone, the product has the whole screen again.
    EXPECT_GE(bottomInForm(kiosk->boxes().front()), bandTop);
}

// ---- Dark hours ----------------------------------------------------------------------------------

// Dark hours from 22:00 with a campaign picture folder of one red picture; the clock stands at 23:00.
class MainViewDarkTest : public MainViewTest {
protected:
    MainViewDarkTest()
    {
        QImage red(64, 36, QImage::Format_RGB32);
        red.fill(Qt::red);
        EXPECT_TRUE(red.save(pictures.filePath(QStringLiteral("a.png"))));
        station.writeSettings(QStringLiteral("[Ekran]\nresimklasoru=%1\nekrankapali=22:00-08:00\n").arg(pictures.path()));
    }
    std::function<QDateTime()> clock() override
    {
        return [this] { return now; };
    }

    // What the customer sees at the middle of the window, and whether the picture show runs.
    QColor centre() const
    {
        const QImage shot = form->grab().toImage();
        return shot.pixelColor(shot.rect().center());
    }
    bool black() const { return centre().rgb() == qRgb(0, 0, 0); }
    bool picturesRunning() const { return form->campaignPictures()->isRunning(); }

    QTemporaryDir pictures;
    QDateTime now{QDate(2024, 3, 15), QTime(23, 0)};
};

TEST_F(MainViewDarkTest, shouldDrawBlackWithoutPicturesAndShowAScanForItsCountdown)
{
    const struct {
        const char* what;
        bool kiosk;
        QSize size;
    } layouts[] = {
        {"as designed", false, QSize(1226, 679)},
        {"kiosk, landscape", true, QSize(1366, 768)},
        {"kiosk, portrait", true, QSize(1080, 1920)},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        makeForm();
        sorvelin::KioskView* kiosk = nullptr;
        if (l.kiosk) {
            kiosk = new sorvelin::KioskView;
            kiosk->follow(*model);
            form->setProductLayer(kiosk);
        }
        form->resize(l.size);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isReady(); }));
        ASSERT_TRUE(model->dark());
        EXPECT_TRUE(black());
        EXPECT_FALSE(picturesRunning());
        const auto* dark = form->findChild<QWidget*>(QStringLiteral("pn_Karanlik"));
        EXPECT_EQ(dark->geometry(), form->rect()) << "the status bar's clock goes dark too";

        scan(QStringLiteral("A1"));
        service.answer(found(QStringLiteral("A1"), QStringLiteral("Elma"), QStringLiteral("3,50 TL")));
        EXPECT_FALSE(dark->isVisible());
        EXPECT_FALSE(idle());
        EXPECT_EQ(kiosk ? kiosk->priceLabel(0)->text() : text("Ed_SatisFiyati"), QStringLiteral("3,50 TL"));

        for (int tick = 0; tick < sorvelin::ScreenModel::kIdleTicks; ++tick)
            form->Timer_BarkodTimer();
        EXPECT_TRUE(black()) << "dark again when the countdown ends";
        EXPECT_FALSE(picturesRunning());

        // The hours end: the idle view's pictures begin again.
        now.setTime(QTime(8, 0));
        model->checkDark();
        EXPECT_FALSE(dark->isVisible());
        EXPECT_TRUE(picturesRunning());
        ASSERT_TRUE(QTest::qWaitFor([&] { return centre().rgb() == qRgb(255, 0, 0); }));
        now.setTime(QTime(23, 0));
    }
}

} // namespace
