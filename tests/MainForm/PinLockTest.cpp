// SPDX-License-Identifier: MIT
// The settings PIN on the main window: Ctrl+Alt+A asks for it instead of opening the settings, the
// right one opens them, a scan into the prompt is looked up, and typed digits stay out of the barcode.
#include "DataModule/DataModule.h"
#include "Kilit/PinHash.h"
#include "Kilit/PinPrompt.h"
#include "MainForm/MainForm.h"
#include "support/StationFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>

using sorvelin::kilit::PinPrompt;
using sorvelin::test::MessageRecorder;
using sorvelin::test::TempStation;

namespace {

const QString& kStored2468 = sorvelin::test::kStoredPin2468;
const QString kBarcode = QStringLiteral("8690000000011");

class PinLockTest : public sorvelin::test::StationFixture {
protected:
    // The wrong tries are kept in the state folder: one of its own per case, so no case inherits a
    // lock-out from another.
    void SetUp() override
    {
        StationFixture::SetUp();
        ASSERT_TRUE(stateHome.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
    }
    QTemporaryDir stateHome;

    // A ready station over a shop in memory; pin is the stored [Ekran] ayarsifresi, none when empty.
    void start(const QString& pin)
    {
        sorvelin::ProductRecord cay;
        cay.name = QStringLiteral("Çay");
        cay.cardUnit = QStringLiteral("KG");
        cay.currency = 1;
        cay.prices = {12.5, 0, 0, 0, 0, 0};
        shop.products.insert(QStringLiteral("8690000000011"), cay);
        store = &shop;
        auto settings = sorvelin::test::SettingsText::atServer(sorvelin::test::FakeShop::kNoServerPort,
                                                              QStringLiteral("gizli"), station.folder());
        if (!pin.isEmpty())
            settings.set(QStringLiteral("Ekran"), QStringLiteral("ayarsifresi"), pin);
        StationFixture::start(settings);
        ASSERT_TRUE(form->isReady()) << messages.shown.join(u'|').toStdString();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    void pressCtrlAltA() { QTest::keyClick(form, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier); }

    // The prompt over the window once it has the keyboard; null when none came up.
    PinPrompt* openPrompt()
    {
        pressCtrlAltA();
        PinPrompt* prompt = form->findChild<PinPrompt*>();
        if (prompt == nullptr || !QTest::qWaitFor([prompt] { return QApplication::focusWidget() == prompt; }))
            return nullptr;
        return prompt;
    }

    // Also waits for the answer to a PIN, which comes from another thread.
    static void enter(PinPrompt* prompt, const QString& typed)
    {
        const QPointer<PinPrompt> watched(prompt);
        QTest::keyClicks(prompt, typed);
        QTest::keyClick(prompt, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull() || !watched->checking(); }, 30'000));
    }
    static QString notice(PinPrompt* prompt)
    {
        return prompt->findChild<QLabel*>(QStringLiteral("pinNotice"))->text();
    }
    QString label(const char* name) const { return form->findChild<QLabel*>(QLatin1String(name))->text(); }

    // The settings dialog is modal and opens after the prompt has closed: a poller notes it and
    // closes it with Esc.
    void noteAndCloseSettingsDialog()
    {
        auto* poller = new QTimer(form);
        poller->setInterval(10);
        QObject::connect(poller, &QTimer::timeout, poller, [this, poller] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            dialogSeen = modal->objectName();
            QTest::keyClick(modal, Qt::Key_Escape);
            poller->deleteLater();
        });
        poller->start();
    }

    sorvelin::test::FakeShop shop;
    QString dialogSeen;
};


TEST_F(PinLockTest, shouldAskForThePinAndOpenTheSettingsOnlyForTheRightOne)
{
    // Set after the start: the window reads the PIN anew at each Ctrl+Alt+A.
    start(QString());
    sorvelin::kilit::WriteSettingsPinHash(kStored2468);
    QTest::keyClicks(form, QStringLiteral("12"));
    // At zero the idle countdown empties the barcode, and the two PIN checks can take longer than its 15
    // seconds on a slow machine (an emulated one): it stops here; the next case has it run behind the prompt.
    form->barcodeTimer().stop();
    noteAndCloseSettingsDialog();

    QPointer<PinPrompt> prompt = openPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Ayar şifresi"));
    enter(prompt, QStringLiteral("1111"));
    EXPECT_EQ(notice(prompt), QStringLiteral("Şifre yanlış. Kalan deneme: 2"));
    EXPECT_TRUE(prompt->isVisible());
    // Ctrl+Alt+A again while the prompt is up opens no second one and types nothing.
    QTest::keyClick(prompt, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(form->findChildren<PinPrompt*>().size(), 1);

    enter(prompt, QStringLiteral("2468"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogSeen.isEmpty(); }));
    EXPECT_EQ(dialogSeen, QStringLiteral("frAyarlar"));
    EXPECT_TRUE(QTest::qWaitFor([&prompt] { return prompt.isNull(); }));
    // No digit typed into the prompt reached the barcode.
    EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("12"));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

TEST_F(PinLockTest, shouldKeepCountingDownBehindThePromptAndLookUpAScanTypedIntoIt)
{
    start(kStored2468);
    PinPrompt* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    // The real one-second timer: it must go on ticking while the prompt has the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->idleTicks() >= 2; }, 10000));
    QSignalSpy scans(&running->scans(), &sorvelin::ScanService::scanFinished);
    enter(prompt, kBarcode);
    ASSERT_TRUE(QTest::qWaitFor([&scans] { return scans.count() > 0; }));
    EXPECT_EQ(scans[0][0].toString(), kBarcode);
    EXPECT_EQ(label("Ed_barkod"), kBarcode);
    EXPECT_EQ(label("Ed_urunadi"), QStringLiteral("Çay"));
    EXPECT_EQ(form->barcodeBuffer(), QString());
    EXPECT_EQ(form->findChildren<PinPrompt*>().size(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PinLockTest, shouldKeepTheLockOutWhenThePromptIsClosedAndOpenedAgain)
{
    start(kStored2468);
    noteAndCloseSettingsDialog();
    PinPrompt* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    for (const char* wrong : {"1111", "2222", "3333"})
        enter(prompt, QString::fromLatin1(wrong));
    QTest::keyClick(prompt, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->findChildren<PinPrompt*>().isEmpty(); }));
    // The keyboard is the window's again, so scans go on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    enter(prompt, QStringLiteral("2468"));
    EXPECT_TRUE(notice(prompt).startsWith(QStringLiteral("Çok fazla yanlış deneme.")))
        << notice(prompt).toStdString();
    QCoreApplication::processEvents(); // a queued opening of the settings would run here
    EXPECT_TRUE(dialogSeen.isEmpty());
    EXPECT_TRUE(prompt->isVisible());
}

TEST_F(PinLockTest, shouldKeepTheLockOutAcrossARestart)
{
    start(kStored2468);
    noteAndCloseSettingsDialog();
    PinPrompt* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    for (const char* wrong : {"1111", "2222", "3333"})
        enter(prompt, QString::fromLatin1(wrong));
    ASSERT_TRUE(notice(prompt).startsWith(QStringLiteral("Çok fazla yanlış deneme."))) << notice(prompt).toStdString();

    // As after SIGTERM and a new start: a new station, a new gate, the same state folder.
    stop();
    start(kStored2468);
    noteAndCloseSettingsDialog();
    prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(notice(prompt).startsWith(QStringLiteral("Çok fazla yanlış deneme."))) << notice(prompt).toStdString();
    enter(prompt, QStringLiteral("2468"));
    QCoreApplication::processEvents(); // a queued opening of the settings would run here
    EXPECT_TRUE(dialogSeen.isEmpty());
    EXPECT_TRUE(prompt->isVisible());
}

TEST_F(PinLockTest, shouldNeverOpenTheSettingsForAStoredValueItCannotRead)
{
    // The PIN in the clear, as someone editing the file by hand might leave it: no access.
    start(QStringLiteral("2468"));
    noteAndCloseSettingsDialog();
    PinPrompt* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    enter(prompt, QStringLiteral("2468"));
    // Said as it is, and no try counted: no PIN could have matched.
    EXPECT_EQ(notice(prompt),
              QStringLiteral("Kayıtlı ayar şifresi geçersiz; hiçbir şifre kabul edilmez. Ayar dosyasından silinmeli."));
    QCoreApplication::processEvents(); // a queued opening of the settings would run here
    EXPECT_TRUE(dialogSeen.isEmpty());
    EXPECT_EQ(form->barcodeBuffer(), QString());
}

} // namespace
