// SPDX-License-Identifier: MIT
// The window handed a stub of the scan service: it shows each answer as it comes, keeps taking keys
// while one is awaited, and asks nothing of a database.
#include "MainForm/MainForm.h"
#include "Scan/ScanService.h"
#include "platform/Fonts.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using sorvelin::ScanAnswer;
using sorvelin::test::MessageRecorder;
using sorvelin::test::TempStation;

// Ready at once with fixed headings; scans are recorded and answered when the test says.
class StubScanService : public sorvelin::ScanService {
public:
    bool hasDataFolder() const override { return true; }
    void beginConnecting() override {}
    bool connectsDone() const override { return true; }
    sorvelin::OpeningOutcome finishConnecting() override { return {true, QString(), false}; }
    const TFiyatBasGos& loadHeadings() override
    {
        headings_.Baslik = {QStringLiteral("Satış"), QStringLiteral("F1"), QStringLiteral("F2"),
                            QStringLiteral("F3"),    QStringLiteral("F4"), QStringLiteral("F5")};
        headings_.Goster = {true, true, true, true, true, true};
        return headings_;
    }
    const TFiyatBasGos& headings() const override { return headings_; }
    QString priceMask() const override { return sorvelin::PriceMask(2); }
    void prepare() override {}
    void scan(const QString& code) override { scanned << code; }

    void answer(const ScanAnswer& a) { Q_EMIT answered(a); }

    QStringList scanned;

private:
    TFiyatBasGos headings_;
};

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
        form = std::make_unique<TfrMainForm>(service);
        QSignalSpy finished(form.get(), &TfrMainForm::openingFinished);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }));
        ASSERT_TRUE(form->isReady());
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

} // namespace
