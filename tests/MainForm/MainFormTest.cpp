// SPDX-License-Identifier: MIT
// The price-check window in-process: layout and stacking, scanner input and the countdown, the opening
// sequence and the lookup against the private Firebird server.
#include "MainForm/KioskView.h"
#include "MainForm/MainForm.h"
#include "DataModule/DataModule.h"
#include "Ekran/CampaignPictures.h"
#include "support/StationFixture.h"
#include "MainForm/IdlePicture.h"
#include "MainForm/PriceLabel.h"
#include "platform/ErrorHandler.h"
#include "support/TestSupport.h"
#include "core/Formats.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QFontInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using sorvelin::test::MessageRecorder;
using sorvelin::test::TempDatabase;
using sorvelin::test::TempStation;
using sorvelin::test::testServer;
using State = TfrMainForm::OpeningState;

namespace {

const QString kStartTitle = QStringLiteral("DorVAKEN Sorvelin");

// The settings of a station that reads the firm database `name` in `folder` on the test server.
QString databaseSettings(const QString& folder, const QString& name = QStringLiteral("FIRMA1"))
{
    return sorvelin::test::SettingsText::atTestServer(folder, name);
}

// Show flags for the six prices, "E" or "H" each, as the settings dialog writes them.
QString flagSettings(const char* flags)
{
    QString text = QStringLiteral("[Sorvelin]\n");
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("fiyatgoster%1=%2\n").arg(i).arg(QLatin1Char(flags[i]));
    return text;
}

// The calling thread, and every thread it starts from now on (the station's connects and its healer), in a
// network namespace of its own, as `unshare -n` makes one: a loopback that is down and nothing else, so a
// made-up host name is never looked up outside this machine. The thread gets its network back at the end;
// the other cases of a shared process need it.
class WithoutNetwork {
public:
    WithoutNetwork()
    {
        machine_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (machine_ < 0) {
            why_ = QStringLiteral("/proc/thread-self/ns/net: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            why_ = QStringLiteral("unshare(CLONE_NEWNET): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ::close(machine_);
            machine_ = -1;
        }
    }
    ~WithoutNetwork()
    {
        if (machine_ < 0)
            return;
        if (::setns(machine_, CLONE_NEWNET) != 0)
            ADD_FAILURE() << "could not give the test's thread its network back: " << std::strerror(errno);
        ::close(machine_);
    }
    WithoutNetwork(const WithoutNetwork&) = delete;
    WithoutNetwork& operator=(const WithoutNetwork&) = delete;

    bool active() const { return machine_ >= 0; }
    QString why() const { return why_; }

private:
    int machine_ = -1;
    QString why_;
};

// What the window's .ui file gives its widgets: the geometry of those it places and the minimum size of
// those the layouts size. Read from the file itself, so these tests check that the code and the layouts
// keep the design, whatever numbers the design holds.
struct UiDesign {
    QHash<QString, QRect> geometry;
    QHash<QString, QSize> minimumSize;
};

UiDesign readUiDesign(const QString& path)
{
    UiDesign design;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return design;
    }
    QXmlStreamReader xml(&file);
    QStringList widgets; // the widgets open around the current element, innermost last
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"widget") {
            widgets.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"widget") {
            widgets << xml.attributes().value(QLatin1String("name")).toString();
            continue;
        }
        const QString property = xml.attributes().value(QLatin1String("name")).toString();
        if (xml.name() != u"property" || widgets.isEmpty() ||
            (property != u"geometry" && property != u"minimumSize"))
            continue;
        QHash<QString, int> numbers; // x, y, width, height
        while (!(xml.isEndElement() && xml.name() == u"property") && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() != u"rect" && xml.name() != u"size")
                numbers.insert(xml.name().toString(), xml.readElementText().toInt());
        }
        if (property == u"geometry")
            design.geometry.insert(widgets.last(), QRect(numbers.value(QStringLiteral("x")),
                                                         numbers.value(QStringLiteral("y")),
                                                         numbers.value(QStringLiteral("width")),
                                                         numbers.value(QStringLiteral("height"))));
        else
            design.minimumSize.insert(widgets.last(), QSize(numbers.value(QStringLiteral("width")),
                                                            numbers.value(QStringLiteral("height"))));
    }
    if (xml.hasError())
        ADD_FAILURE() << path.toStdString() << ": " << xml.errorString().toStdString();
    return design;
}

const UiDesign& mainFormDesign()
{
    static const UiDesign design =
        readUiDesign(QStringLiteral(SORVELIN_SOURCE_DIR) + QStringLiteral("/src/MainForm/MainForm.ui"));
    return design;
}

class MainFormTest : public sorvelin::test::StationFixture {
protected:
    void start(const QString& settings)
    {
        StationFixture::start(settings);
        EXPECT_NE(form->openingState(), State::Pending);
    }

    template <typename T = QWidget> T* find(const char* name) const
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        if (!w)
            ADD_FAILURE() << "no child " << name;
        return w;
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    bool visible(const char* name) const { return find(name)->isVisible(); }

    // Types as a keyboard-mode scanner does: characters, "\r" as Enter, control characters as X11
    // delivers them (LF is Ctrl+J).
    void type(const QString& chars, QWidget* target = nullptr)
    {
        QWidget* to = target ? target : form;
        for (const QChar c : chars) {
            if (c == u'\r') {
                QTest::keyClick(to, Qt::Key_Return);
            } else if (c.unicode() >= 32 && c.unicode() < 127) {
                QTest::keyClicks(to, QString(c));
            } else {
                int key = Qt::Key_unknown;
                Qt::KeyboardModifiers mods = Qt::NoModifier;
                switch (c.unicode()) {
                case 8:
                    key = Qt::Key_Backspace;
                    break;
                case 9:
                    key = Qt::Key_Tab;
                    break;
                case 10:
                    key = Qt::Key_J;
                    mods = Qt::ControlModifier;
                    break;
                case 27:
                    key = Qt::Key_Escape;
                    break;
                default:
                    break;
                }
                QKeyEvent press(QEvent::KeyPress, key, mods, QString(c));
                QKeyEvent release(QEvent::KeyRelease, key, mods, QString(c));
                QApplication::sendEvent(to, &press);
                QApplication::sendEvent(to, &release);
            }
        }
    }
    void scan(const QString& barcode) { type(barcode + u'\r'); }

    // The settings dialog is modal: a poller notes it and presses its Esc once done() holds.
    void closeSettingsDialogWhen(std::function<bool()> done)
    {
        dialogSeen.clear();
        auto* poller = new QTimer(form);
        poller->setInterval(10);
        QObject::connect(poller, &QTimer::timeout, poller, [this, poller, done] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !done())
                return;
            dialogSeen = modal->objectName();
            QTest::keyClick(modal, Qt::Key_Escape);
            poller->deleteLater();
        });
        poller->start();
    }
    QString dialogSeen;
};

const char* const kRows[] = {"pn_SatisFiyati", "pn_Fiyati1", "pn_Fiyati2",
                             "pn_Fiyati3",     "pn_Fiyati4", "pn_Fiyati5"};
const char* const kValues[] = {"Ed_SatisFiyati", "Ed_Fiyati1", "Ed_Fiyati2",
                               "Ed_Fiyati3",     "Ed_Fiyati4", "Ed_Fiyati5"};
const char* const kCaptions[] = {"LB_SatisFiyati", "LB_Fiyati1", "LB_Fiyati2",
                                 "LB_Fiyati3",     "LB_Fiyati4", "LB_Fiyati5"};

// ---------------------------------------------------------------------------------------------------
// Layout: no database is needed; the station has no data folder, so the opening ends not ready.

using LayoutTest = MainFormTest;

TEST_F(LayoutTest, shouldOpenWithTheDesignGeometryInTheIdleView)
{
    start(QString());
    const UiDesign& design = mainFormDesign();
    ASSERT_TRUE(design.geometry.contains(QStringLiteral("frMainForm")));
    EXPECT_EQ(form->objectName(), QStringLiteral("frMainForm"));
    EXPECT_EQ(form->size(), design.geometry.value(QStringLiteral("frMainForm")).size());

    // Where the design places them, kept by the layouts and the idle layer's own placing.
    for (const char* name :
         {"pn_Main", "PN_Resim", "cxImage1x", "cxImage1", "RzSeparator1", "pn_SatisFiyatix"}) {
        ASSERT_TRUE(design.geometry.contains(QLatin1String(name))) << name;
        EXPECT_EQ(find(name)->geometry(), design.geometry.value(QLatin1String(name))) << name;
    }
    // Docked parts take the height or width the design fixes: the header on top, the status bar along the
    // bottom with the version at its left and the clock.
    const int statusHeight = design.minimumSize.value(QStringLiteral("RzStatusBar1")).height();
    ASSERT_GT(statusHeight, 0);
    EXPECT_EQ(find("RzStatusBar1")->geometry(),
              QRect(0, form->height() - statusHeight, form->width(), statusHeight));
    EXPECT_EQ(find("RzPanel1")->geometry(),
              QRect(0, 0, form->width(), design.minimumSize.value(QStringLiteral("RzPanel1")).height()));
    EXPECT_EQ(find("RzVersiyon")->geometry(),
              QRect(0, 0, design.minimumSize.value(QStringLiteral("RzVersiyon")).width(), statusHeight));
    EXPECT_EQ(find("rzclcksts1")->width(), design.minimumSize.value(QStringLiteral("rzclcksts1")).width());

    // Header labels are sized to their text and keep the design's left edge and bottom line.
    for (const char* name : {"cxLabel2", "cxLabel1", "cxLabel4", "cxLabel3", "LB_Birim", "cxLabel9"}) {
        const QRect placed = design.geometry.value(QLatin1String(name));
        ASSERT_FALSE(placed.isNull()) << name;
        const QRect g = find(name)->geometry();
        EXPECT_EQ(g.x(), placed.x()) << name;
        EXPECT_EQ(g.bottom(), placed.bottom()) << name;
    }

    // Idle view: the picture on top, no price row, empty header values, version and clock in the bar.
    EXPECT_TRUE(visible("PN_Resim"));
    for (const char* row : kRows)
        EXPECT_FALSE(visible(row)) << row;
    EXPECT_EQ(text("Ed_barkod"), QString());
    EXPECT_EQ(text("Ed_urunadi"), QString());
    EXPECT_EQ(text("Ed_Birim"), QString());
    EXPECT_EQ(text("RzVersiyon"), QStringLiteral("Versiyon:") + sorvelin::ProductVersion());
    EXPECT_FALSE(find<TIdlePicture>("cxImage1x")->pixmap().isNull());
    EXPECT_EQ(find<QLabel>("cxImage1")->pixmap().size(), QSize(240, 40));
}

TEST_F(LayoutTest, shouldUseThePixelFontsAndColours)
{
    start(QString());
    EXPECT_EQ(form->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form->font().pixelSize(), 11);
    const struct {
        const char* name;
        QString family;
        int pixels;
        bool bold;
    } fonts[] = {
        {"cxLabel2", QStringLiteral("Verdana"), 27, false},
        {"cxLabel1", QStringLiteral("Verdana"), 27, false},
        {"Ed_barkod", QStringLiteral("Verdana"), 27, true},
        {"Ed_urunadi", QStringLiteral("Verdana"), 27, true},
        {"LB_SatisFiyati", QStringLiteral("Verdana"), 27, false},
        {"LB_esit", QStringLiteral("Verdana"), 27, false},
        {"Ed_SatisFiyati", QStringLiteral("Tahoma"), 80, true},
        {"Ed_Fiyati5", QStringLiteral("Tahoma"), 80, true},
    };
    for (const auto& f : fonts) {
        const QFont font = find(f.name)->font();
        EXPECT_EQ(font.family(), f.family) << f.name;
        EXPECT_EQ(font.pixelSize(), f.pixels) << f.name;
        EXPECT_EQ(font.bold(), f.bold) << f.name;
        // Neither family is on the system: the registered substitute draws them.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans")) << f.name;
    }
    EXPECT_EQ(find("Ed_Fiyati3")->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

// The visible rows and the top of each inside pn_Main, as the design stacks them: under the 159-pixel
// header, 80 pixels high, 3 pixels apart above every row but the first; the other rows are hidden.
struct StackCase {
    const char* name;
    std::vector<std::pair<int, int>> visibleRowTops; // row index, top
};

void PrintTo(const StackCase& c, std::ostream* os)
{
    *os << c.name;
}

class StackingTest : public MainFormTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackingTest, shouldStackVisibleRowsUnderTheHeaderWithoutHoles)
{
    start(QString());
    const StackCase& c = GetParam();
    find("PN_Resim")->hide();
    std::array<bool, 6> shown{};
    for (const auto& [row, top] : c.visibleRowTops)
        shown[static_cast<std::size_t>(row)] = true;
    for (int i = 0; i < 6; ++i)
        find(kRows[i])->setVisible(shown[static_cast<std::size_t>(i)]);
    find("pn_Main")->layout()->activate();
    for (const auto& [row, top] : c.visibleRowTops)
        EXPECT_EQ(find(kRows[row])->geometry(), QRect(0, top, form->width(), 80)) << kRows[row];
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StackingTest,
    ::testing::Values(StackCase{"all", {{0, 159}, {1, 242}, {2, 325}, {3, 408}, {4, 491}, {5, 574}}},
                      StackCase{"rows0and3", {{0, 159}, {3, 242}}}, StackCase{"row3", {{3, 162}}},
                      StackCase{"rows1and5", {{1, 162}, {5, 245}}}),
    [](const ::testing::TestParamInfo<StackCase>& p) { return std::string(p.param.name); });

TEST_F(LayoutTest, shouldKeepTheIdleLayerOverTheProductLayerWhenResized)
{
    start(QString());
    // Resized while the product view is up: the idle layer follows although hidden.
    QWidget* layer = find("PN_Resim");
    layer->hide();
    form->resize(1600, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("pn_Main")->width() == 1600; }));
    form->ac_sifirlaExecute();
    ASSERT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->geometry(), find("pn_Main")->geometry());
    const UiDesign& design = mainFormDesign();
    const int statusHeight = design.minimumSize.value(QStringLiteral("RzStatusBar1")).height();
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 1600, 900 - statusHeight));
    // The logo keeps its distance from the right edge and its top.
    const QRect designLayer = design.geometry.value(QStringLiteral("PN_Resim"));
    const QRect logo = design.geometry.value(QStringLiteral("cxImage1"));
    const int logoGap = designLayer.right() - logo.right();
    EXPECT_EQ(find("cxImage1")->geometry(),
              QRect(layer->width() - logoGap - logo.width(), logo.y(), logo.width(), logo.height()));
    // The picture (1792 x 1024) fills the height inside the frame, centred across.
    auto* picture = find<TIdlePicture>("cxImage1x");
    const QRect inner = design.geometry.value(QStringLiteral("cxImage1x"));
    EXPECT_EQ(picture->geometry(),
              layer->rect().adjusted(inner.left(), inner.top(), inner.right() - designLayer.right(),
                                     inner.bottom() - designLayer.bottom()));
    const QRect placed = picture->pictureRect();
    EXPECT_EQ(placed.height(), picture->height());
    EXPECT_NEAR(placed.width(), picture->height() * 1792.0 / 1024, 1.0);
    EXPECT_NEAR(placed.center().x(), picture->width() / 2.0, 1.0);
    // Price boxes keep their places from the left.
    EXPECT_EQ(find("pn_SatisFiyatix")->geometry(), design.geometry.value(QStringLiteral("pn_SatisFiyatix")));
}

TEST_F(LayoutTest, shouldKeepTheClockCurrent)
{
    start(QString());
    auto* clock = find<QLabel>("rzclcksts1");
    const QString first = clock->text();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(first == sorvelin::ClockText(now) || first == sorvelin::ClockText(now.addSecs(-1)))
        << first.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->text() != first; }, 3000));
    EXPECT_EQ(clock->text(), sorvelin::ClockText(QDateTime::currentDateTime()));
}

// ---------------------------------------------------------------------------------------------------
// Scanner input and the countdown; no lookup runs, so no database is needed.

using SpeechSwitchTest = MainFormTest;

TEST_F(SpeechSwitchTest, shouldStartNoVoiceUnlessSesliIsOnAndAudible)
{
    const struct {
        QString ekran;
        bool voice;
    } cases[] = {
        {QString(), false}, // no section: silent, as the station always was
        {QStringLiteral("[Ekran]\nsesduzeyi=90\n"), false},
        {QStringLiteral("[Ekran]\nsesli=H\n"), false},
        {QStringLiteral("[Ekran]\nsesli=E\nsesduzeyi=0\n"), false},
        {QStringLiteral("[Ekran]\nsesli=E\n"), true},
    };
    for (const auto& c : cases) {
        start(c.ekran);
        EXPECT_EQ(running->announcer() != nullptr, c.voice) << c.ekran.toStdString();
        stop();
    }
}

using KeyCaptureTest = MainFormTest;

TEST_F(KeyCaptureTest, shouldAppendEveryCharacterButEnterUnchanged)
{
    start(QString());
    const struct {
        QString typed;
        QString buffer;
    } cases[] = {
        {QStringLiteral("8690001"), QStringLiteral("8690001")},
        {QStringLiteral("123\b"), QStringLiteral("123\b")}, // backspace does not edit
        {QStringLiteral("12\x1b"), QStringLiteral("12\x1b")},
        {QStringLiteral("\n45\t"), QStringLiteral("\n45\t")},
        {QStringLiteral(" ğüşiöç "), QStringLiteral(" ğüşiöç ")},
    };
    for (const auto& c : cases) {
        form->ac_sifirlaExecute();
        type(c.typed);
        EXPECT_EQ(form->barcodeBuffer(), c.buffer) << c.typed.toStdString();
    }
}

TEST_F(KeyCaptureTest, shouldTakeCharactersWhicheverChildHasTheFocus)
{
    start(QString());
    type(QStringLiteral("42"), find("Ed_barkod"));
    type(QStringLiteral("7"), find("RzStatusBar1"));
    EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("427"));
}

TEST_F(KeyCaptureTest, shouldIgnoreEnterOnAnEmptyBufferButRestartTheCountdown)
{
    start(QString());
    const QStringList before = messages.shown;
    form->Timer_BarkodTimer();
    form->Timer_BarkodTimer();
    ASSERT_EQ(form->idleTicks(), 2);
    type(QStringLiteral("\r"));
    EXPECT_EQ(form->idleTicks(), 0);
    EXPECT_EQ(form->barcodeBuffer(), QString());
    EXPECT_EQ(messages.shown, before); // no lookup ran
}

TEST_F(KeyCaptureTest, shouldOpenTheSettingsWithCtrlAltAWithoutTypingACharacter)
{
    start(QString());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    auto* action = find<QAction>("ac_DBAyarlar");
    QSignalSpy triggered(action, &QAction::triggered);
    type(QStringLiteral("12"));
    closeSettingsDialogWhen([] { return true; });
    QTest::keyClick(form, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(dialogSeen, QStringLiteral("frAyarlar"));
    EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("12"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(KeyCaptureTest, shouldCountDownInTheTitleAndResetAtFifteen)
{
    start(QString());
    type(QStringLiteral("99"));
    for (int left = 14; left >= 1; --left) {
        form->Timer_BarkodTimer();
        EXPECT_EQ(form->windowTitle(), QString::number(left));
    }
    EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("99"));

    // A key at title 1 restarts the count: the next tick shows 14, and nothing is reset.
    type(QStringLiteral("1"));
    form->Timer_BarkodTimer();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("14"));
    EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("991"));

    // Fifteen quiet ticks: title 0 and the partial barcode is gone; then it starts over.
    for (int i = 0; i < 14; ++i)
        form->Timer_BarkodTimer();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("0"));
    EXPECT_EQ(form->barcodeBuffer(), QString());
    EXPECT_EQ(form->idleTicks(), 0);
    EXPECT_TRUE(visible("PN_Resim"));
    form->Timer_BarkodTimer();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("14"));
}

// ---------------------------------------------------------------------------------------------------
// Opening sequence against the private server.

using OpeningTest = MainFormTest;

TEST_F(OpeningTest, shouldSayNoDatabaseIsChosenWithoutADataFolder)
{
    start(QStringLiteral("[DatabaseName]\ndatayolu=  \nveritabaniadi=FIRMA1\n"));
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Veritabanı seçimi yapılmamıştır.")});
    EXPECT_EQ(form->openingState(), State::NotReady);
    EXPECT_FALSE(announcedReady);
    EXPECT_FALSE(form->barcodeTimer().isActive());
    EXPECT_FALSE(form->openingTimer().isActive());
    EXPECT_FALSE(dm->firmDatabase().connected());
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("fiyat"));
    EXPECT_EQ(form->windowTitle(), kStartTitle);
}

// A settings file the station refuses is said in a box before the window shows; once that is closed the
// station goes on to its window instead of ending on an uncaught error.
TEST_F(OpeningTest, shouldGoOnToTheWindowAfterTheBoxAboutARefusedSettingsFile)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(station.settingsFile()).constData(), 0600), 0);
    startAsWritten();
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_TRUE(messages.shown[0].contains(QStringLiteral("düzenli bir dosya değil"))) << messages.shown[0].toStdString();
    EXPECT_FALSE(announcedReady);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(dm->firmDatabase().connected());
}

TEST_F(OpeningTest, shouldSayTheConnectionFailedWhenTheFirmDatabaseIsMissing)
{
    TempDatabase firms(QStringLiteral("FIRMALAR.FDB"), {});
    start(databaseSettings(firms.folder(), QStringLiteral("YOK")));
    EXPECT_EQ(messages.shown, QStringList{QStringLiteral("Veritabanı bağlantısı yapılamadı.")});
    EXPECT_EQ(form->openingState(), State::NotReady);
    EXPECT_FALSE(announcedReady);
    EXPECT_FALSE(form->barcodeTimer().isActive());
    EXPECT_EQ(text("LB_Fiyati3"), QStringLiteral("fiyat"));
}

// What someone must correct is said on a second line; in kiosk mode in the band, since a customer's scan
// would close a box (and be lost with it).
TEST_F(OpeningTest, shouldSayWhyTheOpeningFailedInABoxOrInKioskModeInTheBand)
{
    TempDatabase firms(QStringLiteral("FIRMALAR.FDB"), {});
    const QString wrongPassword = sorvelin::test::SettingsText::atTestServer(firms.folder(), QStringLiteral("FIRMA1"))
                                      .db(QStringLiteral("password"), QStringLiteral("yanlis"));
    const QString refused = QStringLiteral("Veritabanı bağlantısı yapılamadı.\n"
                                           "Kullanıcı adı veya şifre sunucuca kabul edilmedi.");
    const QString noFolder = QStringLiteral("Veritabanı seçimi yapılmamıştır.");
    const struct {
        const char* what;
        QString settings;
        bool kiosk;
        QString said;
    } cases[] = {
        {"refused login", wrongPassword, false, refused},
        {"refused login, kiosk", wrongPassword, true, refused},
        {"no data folder, kiosk", QStringLiteral("[DatabaseName]\nveritabaniadi=FIRMA1\n"), true, noFolder},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        StationFixture::start(c.settings, {}, c.kiosk);
        EXPECT_EQ(form->openingState(), State::NotReady) << c.what;
        EXPECT_FALSE(announcedReady) << c.what;
        if (c.kiosk) {
            EXPECT_TRUE(messages.shown.isEmpty()) << c.what << ": " << messages.shown.join(u'|').toStdString();
            EXPECT_EQ(form->databaseNotice(), c.said) << c.what << ": " << form->databaseNotice().toStdString();
        } else {
            EXPECT_EQ(messages.shown, QStringList{c.said}) << c.what << ": " << messages.shown.join(u'|').toStdString();
            EXPECT_TRUE(form->databaseNotice().isEmpty()) << c.what;
        }
        stop();
    }
}

// A server name that does not resolve is said on the second line, in the box or in kiosk mode in the band.
// No network at all: the name is looked up, and fails, inside this machine.
TEST_F(OpeningTest, shouldSayTheServerNameWasNotFoundWithoutAnyNetwork)
{
    const WithoutNetwork offline;
    if (!offline.active())
        GTEST_SKIP() << "needs a network namespace of its own, as unshare -n makes (root or CAP_SYS_ADMIN), "
                        "and never looks the name up on a real network: "
                     << offline.why().toStdString();
    const QString settings = sorvelin::test::SettingsText()
                                 .db(QStringLiteral("server"), QStringLiteral("kasa-sunucusu.invalid"))
                                 .db(QStringLiteral("datayolu"), QStringLiteral("/srv/dukkan"))
                                 .db(QStringLiteral("veritabaniadi"), QStringLiteral("FIRMA1"));
    const QString said = QStringLiteral("Veritabanı bağlantısı yapılamadı.\nSunucunun adı bulunamadı.");
    for (const bool kiosk : {false, true}) {
        messages.shown.clear();
        StationFixture::start(settings, {}, kiosk);
        EXPECT_EQ(form->openingState(), State::NotReady) << "kiosk " << kiosk;
        EXPECT_FALSE(announcedReady) << "kiosk " << kiosk;
        if (kiosk) {
            EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
            EXPECT_EQ(form->databaseNotice(), said);
        } else {
            EXPECT_EQ(messages.shown, QStringList{said});
            EXPECT_TRUE(form->databaseNotice().isEmpty());
        }
        stop();
    }
}

TEST_F(OpeningTest, shouldBecomeReadyWithoutTheFirmsDatabaseAndShowTheCaptions)
{
    TempDatabase shop; // no FIRMALAR.FDB beside it
    shop.execute(QStringLiteral("INSERT INTO SABITAYARLAR (ID, FIYATBASLIK, FIYATBASLIK1, FIYATBASLIK2, "
                                "FIYATGOS1, FIYATGOS2) VALUES (1, 'Satış', 'Toptan', NULL, 'E', 'H')"));
    start(databaseSettings(shop.folder()) +
          QStringLiteral("[Sorvelin]\nfiyatbaslik0=  Peşin  \nfiyatgoster2=E\n"));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    EXPECT_TRUE(form->isReady());
    EXPECT_TRUE(announcedReady);
    EXPECT_TRUE(dm->firmDatabase().connected());
    EXPECT_FALSE(dm->firmsDatabase().connected());
    EXPECT_TRUE(form->barcodeTimer().isActive());
    EXPECT_EQ(form->barcodeTimer().interval(), 1000);
    EXPECT_FALSE(form->openingTimer().isActive());

    const QString captions[] = {QStringLiteral("Peşin"),   QStringLiteral("Toptan"),
                                QStringLiteral("Fiyatı2"), QStringLiteral("Fiyatı3"),
                                QStringLiteral("Fiyatı4"), QStringLiteral("Fiyatı5")};
    const bool flags[] = {true, true, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(text(kCaptions[i]), captions[i]) << i;
        EXPECT_EQ(form->model().headings().Baslik[i], captions[i]) << i;
        EXPECT_EQ(form->model().headings().Goster[i], flags[i]) << i;
    }
    EXPECT_TRUE(visible("PN_Resim"));

    // The countdown runs on its own timer: the first tick replaces the start-up title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle() == QStringLiteral("14"); }, 5000));
}

TEST_F(OpeningTest, shouldReportAFailedHeadingsLoadAndStayNotReady)
{
    // The shop's constants table is missing: loading the headings fails after the connection is open.
    QStringList schema = sorvelin::test::shopSchema();
    schema.erase(std::remove_if(schema.begin(), schema.end(),
                                [](const QString& s) { return s.contains(QStringLiteral("SABITAYARLAR")); }),
                 schema.end());
    TempDatabase shop(QStringLiteral("FIRMA1.FDB"), schema);
    start(databaseSettings(shop.folder()));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].contains(QStringLiteral("SABITAYARLAR")))
        << messages.shown[0].toStdString();
    EXPECT_EQ(form->openingState(), State::NotReady);
    EXPECT_FALSE(announcedReady);
    EXPECT_FALSE(form->barcodeTimer().isActive());
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("fiyat"));
    EXPECT_EQ(form->model().headings().Baslik[0], QString());
}

// ---------------------------------------------------------------------------------------------------
// Lookups against one shop database shared by the cases below.

class LookupTest : public MainFormTest {
protected:
    static void SetUpTestSuite()
    {
        MainFormTest::SetUpTestSuite();
        shop = std::make_unique<TempDatabase>();
        shop->execute(QStringList{
            // ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI, FIYATI1..5
            "INSERT INTO STOKKART VALUES (1, 'S1', 'Elma', 'KG', 1, 1234.5, 10, 0, 7.25, NULL, -3)",
            "INSERT INTO STOKKART VALUES (2, 'S2', 'Armut', 'ADET', NULL, 5, NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO STOKKART VALUES (3, 'S3', 'Kahve', 'PAKET', 2, 0.5, NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO STOKKART VALUES (4, 'S4', 'Çay', 'KUTU', 3, 12, NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO STOKKART VALUES (5, 'S5', 'Eşik', 'ADET', 1, 0.01, 0.0099, 0, NULL, -1, "
            "0.009999999999)",
            "INSERT INTO STOKKART VALUES (6, 'S6', 'Uzun', 'ADET', 1, 1234567.891, 12, NULL, NULL, NULL, "
            "NULL)",
            "INSERT INTO STOKKART VALUES (7, 'S7', 'Koli ürün', 'ADET', 1, 100, 90, 80, 70, 60, 50)",
            "INSERT INTO STOKKART VALUES (8, 'S8', 'Dört', 'ADET', 4, 12, NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO STOKKART VALUES (10, 'S10', 'Ovaköy Eski Kaşar Peyniri Tam Yağlı Olgunlaştırılmış 700 g', "
            "'ADET', 1, 274.9, 284.9, 259.9, 219.9, 199.9, 99.99)",
            // ID, BARKOD, STOKID, BARKODTIPI, BIRIM, LISFIYSEC, FIYATI
            "INSERT INTO W_BARKOD VALUES (1, 'A1', 1, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (2, 'B2', 2, 'N', 'XX', 0, 99)",
            "INSERT INTO W_BARKOD VALUES (3, 'USD', 3, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (4, 'EUR', 4, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (5, 'TH', 5, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (6, 'LONG', 6, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (7, 'Y1', 7, 'Y', 'KOLI', 0, 5)",
            "INSERT INTO W_BARKOD VALUES (8, 'Y6', 7, 'Y', 'KOLI', 6, 5)",
            "INSERT INTO W_BARKOD VALUES (9, 'Y0', 7, 'Y', 'KOLI', 0, 0)",
            "INSERT INTO W_BARKOD VALUES (10, 'YL', 7, 'y', 'KOLI', 0, 5)",
            "INSERT INTO W_BARKOD VALUES (11, 'NOCARD', 999, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (12, 'TRY4', 8, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (13, 'YMIN', 7, 'Y', 'KOLI', 0, 0.0099)",
            // A weighed product, named by the labels of prefix 28.
            "INSERT INTO STOKKART VALUES (9, 'S9', 'Domates', 'KG', 1, 189.90, 170, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (14, '2800123', 9, NULL, NULL, NULL, NULL)",
            "INSERT INTO W_BARKOD VALUES (15, 'LONGNAME', 10, NULL, NULL, NULL, NULL)",
            "INSERT INTO SABITAYARLAR (ID, FIYATBASLIK) VALUES (1, 'Satış Fiyatı')",
        });
    }
    static void TearDownTestSuite() { shop.reset(); }

    void startShop(const char* flags = "EEEEEE", const char* decimals = "2", const QString& more = {})
    {
        start(databaseSettings(shop->folder()) + flagSettings(flags) +
              QStringLiteral("[OndalikHane]\nfiyathanesi=%1\n").arg(QLatin1String(decimals)) + more);
        ASSERT_TRUE(form->isReady()) << messages.shown.join(u'|').toStdString();
    }

    // The rows shown, as a string of six 0/1.
    QString shownRows() const
    {
        QString s;
        for (const char* row : kRows)
            s += visible(row) ? u'1' : u'0';
        return s;
    }

    static std::unique_ptr<TempDatabase> shop;
};

std::unique_ptr<TempDatabase> LookupTest::shop;

TEST_F(LookupTest, shouldShowTheProductWithItsEnabledPresentPrices)
{
    startShop("EEEHEE");
    scan(QStringLiteral("A1"));
    EXPECT_FALSE(visible("PN_Resim"));
    EXPECT_EQ(text("Ed_barkod"), QStringLiteral("A1"));
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));
    EXPECT_EQ(text("Ed_Birim"), QStringLiteral("KG"));
    // 0 and null and negative prices are hidden, and so is price 3 by its flag.
    EXPECT_EQ(shownRows(), QStringLiteral("110000"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("1.234,50 TL"));
    EXPECT_EQ(text("Ed_Fiyati1"), QStringLiteral("10,00 TL"));
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("Satış Fiyatı"));
    EXPECT_EQ(form->barcodeBuffer(), QString());
    EXPECT_EQ(form->idleTicks(), 0);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

TEST_F(LookupTest, shouldReturnToIdleWhenTheBarcodeOrItsCardIsMissing)
{
    startShop();
    // The last is longer than W_BARKOD.BARKOD holds, as a QR code is: not found, not a server error.
    for (const QString& barcode : {QStringLiteral("YOK123"), QStringLiteral("NOCARD"),
                                   QStringLiteral("https://example.com/urun/8690000000011?kampanya=1")}) {
        scan(QStringLiteral("A1"));
        ASSERT_FALSE(visible("PN_Resim"));
        scan(barcode);
        EXPECT_TRUE(visible("PN_Resim")) << barcode.toStdString();
        EXPECT_EQ(shownRows(), QStringLiteral("000000")) << barcode.toStdString();
        EXPECT_EQ(text("Ed_barkod"), QString());
        EXPECT_EQ(text("Ed_urunadi"), QString());
        EXPECT_EQ(form->barcodeBuffer(), QString());
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

TEST_F(LookupTest, shouldShowOnlyPricesFromOneCentOn)
{
    startShop();
    scan(QStringLiteral("TH"));
    EXPECT_EQ(shownRows(), QStringLiteral("100000"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("0,01 TL"));
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(text(kValues[i]), QString()) << i;
}

// 28 00123 00756 and its check digit: 0.756 kg of product 00123.
const QString kWeightLabel = QStringLiteral("2800123007560");

TEST_F(LookupTest, shouldShowALabelsWeightAndAmountThenTheHeadingAgain)
{
    startShop("EEHHHH", "2", QStringLiteral("[Terazi]\nagirlikonekleri=28\n"));
    scan(kWeightLabel);
    EXPECT_FALSE(visible("PN_Resim"));
    EXPECT_EQ(text("Ed_barkod"), kWeightLabel);
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Domates"));
    EXPECT_EQ(text("Ed_Birim"), QStringLiteral("0,756 KG"));
    EXPECT_EQ(shownRows(), QStringLiteral("110000"));
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("Tutar"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("143,56 TL"));
    // Beside the amount to pay, the other rows say they are per kilogram.
    EXPECT_EQ(text("Ed_Fiyati1"), QStringLiteral("170,00 TL/KG"));
    // And the sales price per kilogram that made the amount stands on its line, right of its box.
    EXPECT_EQ(form->unitPriceText(), QStringLiteral("Satış Fiyatı: 189,90 TL/KG"));
    const QRect perKilo(find("Ed_BirimFiyat")->mapTo(form, QPoint()), find("Ed_BirimFiyat")->size());
    const QRect amountBox(find("pn_SatisFiyatix")->mapTo(form, QPoint()), find("pn_SatisFiyatix")->size());
    EXPECT_GT(perKilo.left(), amountBox.right());
    EXPECT_TRUE(perKilo.top() >= amountBox.top() && perKilo.bottom() <= amountBox.bottom());
    EXPECT_LE(QFontMetrics(find("Ed_BirimFiyat")->font()).horizontalAdvance(form->unitPriceText()),
              perKilo.width());
    EXPECT_LE(perKilo.right(), form->width());
    EXPECT_EQ(form->barcodeBuffer(), QString());

    // The next product shows under the heading again, and so does one with a price of its own.
    for (const char* barcode : {"A1", "Y1"}) {
        scan(kWeightLabel);
        scan(QLatin1String(barcode));
        EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("Satış Fiyatı")) << barcode;
        EXPECT_EQ(form->unitPriceText(), QString()) << barcode;
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

// [Sorvelin] birimfiyat=E: the station's own 700 g product shows its main price per kilogram, in the window
// right of the main price's box, in the kiosk view under the main price; under a discount from the
// campaign price. A name without a quantity shows none, and without the key nothing changes.
TEST_F(LookupTest, shouldShowTheUnitPriceOfTheNamesQuantityBesideTheMainPrice)
{
    const auto placed = [this](const char* name) {
        QWidget* w = find(name);
        return QRect(w->mapTo(form, QPoint()), w->size());
    };
    const auto inkWidth = [this](const char* name) {
        auto* label = find<QLabel>(name);
        return QFontMetrics(label->font()).horizontalAdvance(label->text());
    };
    start(databaseSettings(shop->folder()) + QStringLiteral("[Sorvelin]\nbirimfiyat=E\n"));
    scan(QStringLiteral("LONGNAME"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("274,90 TL"));
    EXPECT_EQ(form->unitPriceText(), QStringLiteral("Birim fiyat: 392,71 TL/KG")); // for 0,7 kg
    EXPECT_GT(placed("Ed_BirimFiyat").left(), placed("pn_SatisFiyatix").right());
    EXPECT_LE(placed("Ed_BirimFiyat").left() + inkWidth("Ed_BirimFiyat"), form->width());
    scan(QStringLiteral("A1"));
    EXPECT_EQ(form->unitPriceText(), QString()) << "no quantity in the name";

    start(databaseSettings(shop->folder()) + QStringLiteral("[Sorvelin]\nbirimfiyat=E\nindirimfiyati=3\n"));
    scan(QStringLiteral("LONGNAME"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("219,90 TL"));
    EXPECT_EQ(form->unitPriceText(), QStringLiteral("Birim fiyat: 314,14 TL/KG"));
    // The struck price and the percent off share the first line right of the box, the unit price the next.
    const QRect struck = placed("Ed_EskiFiyat");
    const QRect percent = placed("LB_Indirim");
    const QRect unit = placed("Ed_BirimFiyat");
    EXPECT_TRUE(visible("LB_Indirim"));
    EXPECT_EQ(percent.top(), struck.top());
    EXPECT_GT(percent.left(), struck.left() + inkWidth("Ed_EskiFiyat"));
    EXPECT_LE(percent.left() + inkWidth("LB_Indirim"), form->width());
    EXPECT_GT(unit.top(), struck.bottom());
    EXPECT_LE(unit.bottom(), placed("pn_SatisFiyatix").bottom());

    // Without the key the discount stands where it always has.
    start(databaseSettings(shop->folder()) + QStringLiteral("[Sorvelin]\nindirimfiyati=3\n"));
    scan(QStringLiteral("LONGNAME"));
    EXPECT_EQ(form->unitPriceText(), QString());
    EXPECT_EQ(find("LB_Indirim")->geometry(), mainFormDesign().geometry.value(QStringLiteral("LB_Indirim")));

    // The kiosk view: under the main price, which keeps its large type.
    start(databaseSettings(shop->folder()) +
          QStringLiteral("[Sorvelin]\nbirimfiyat=E\n[Ekran]\ntamekran=E\n"));
    form->resize(1920, 1080);
    QCoreApplication::processEvents();
    scan(QStringLiteral("LONGNAME"));
    auto* kiosk = form->findChild<sorvelin::KioskView*>();
    ASSERT_NE(kiosk, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk->width() == 1920; }, 5000));
    const QLabel* line = kiosk->unitPriceLabel();
    EXPECT_TRUE(line->isVisibleTo(kiosk));
    EXPECT_EQ(line->text(), QStringLiteral("Birim fiyat: 392,71 TL/KG"));
    const QLabel* mainPrice = kiosk->priceLabel(kiosk->mainRow());
    EXPECT_GE(line->y(), mainPrice->geometry().bottom());
    EXPECT_TRUE(kiosk->boxes().front().contains(line->geometry()));
    EXPECT_GE(mainPrice->font().pixelSize(), 110);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

TEST_F(LookupTest, shouldNotReadLabelsWithoutTheTeraziSection)
{
    startShop();
    scan(QStringLiteral("A1"));
    scan(kWeightLabel);
    EXPECT_TRUE(visible("PN_Resim"));
    EXPECT_EQ(shownRows(), QStringLiteral("000000"));
}

TEST_F(LookupTest, shouldWriteTheCurrencyOfTheCard)
{
    startShop();
    const struct {
        const char* barcode;
        QString price;
    } cases[] = {
        {"A1", QStringLiteral("1.234,50 TL")}, {"USD", QStringLiteral("0,50 $")},
        {"EUR", QStringLiteral("12,00 €")},    {"B2", QStringLiteral("5,00 TL")}, // DOVIZ null
        {"TRY4", QStringLiteral("12,00 TL")},
    };
    for (const auto& c : cases) {
        scan(QLatin1String(c.barcode));
        EXPECT_EQ(text("Ed_SatisFiyati"), c.price) << c.barcode;
    }
}

TEST_F(LookupTest, shouldShowTheBarcodesOwnUnitAndPriceEvenWithTheSalesPriceOff)
{
    startShop("HEEEEE");
    scan(QStringLiteral("Y1"));
    EXPECT_EQ(text("Ed_Birim"), QStringLiteral("KOLI"));
    EXPECT_EQ(shownRows(), QStringLiteral("100000"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("5,00 TL"));
    EXPECT_EQ(text("LB_SatisFiyati"), QStringLiteral("Satış Fiyatı"));
    EXPECT_EQ(form->barcodeBuffer(), QString());
}

// Card 7 (Koli ürün) has six prices; rows 0 and 1 show by the flags below.
TEST_F(LookupTest, shouldTakeCardPricesWhenTheBarcodesOwnPriceDoesNotApply)
{
    startShop("EEHHHH");
    const char* const barcodes[] = {
        "Y6",   // LISFIYSEC 6
        "Y0",   // own price 0
        "YMIN", // own price under a cent
        "YL",   // lower-case y: not a barcode of its own
    };
    for (const char* barcode : barcodes) {
        scan(QLatin1String(barcode));
        EXPECT_EQ(shownRows(), QStringLiteral("110000")) << barcode;
        EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("100,00 TL")) << barcode;
        EXPECT_EQ(text("Ed_Fiyati1"), QStringLiteral("90,00 TL")) << barcode;
    }
}

TEST_F(LookupTest, shouldShowTheBarcodesOwnUnitOnlyForAYBarcode)
{
    startShop("EEHHHH");
    const struct {
        const char* barcode;
        QString unit;
    } cases[] = {
        {"Y6", QStringLiteral("KOLI")},   {"Y0", QStringLiteral("KOLI")},
        {"YMIN", QStringLiteral("KOLI")}, {"YL", QStringLiteral("ADET")}, // lower-case y
        {"B2", QStringLiteral("ADET")},                                   // type N with a unit of its own
    };
    for (const auto& c : cases) {
        scan(QLatin1String(c.barcode));
        EXPECT_EQ(text("Ed_Birim"), c.unit) << c.barcode;
    }
}

TEST_F(LookupTest, shouldNeverMixTwoProducts)
{
    startShop("EEEEEE");
    scan(QStringLiteral("A1"));
    EXPECT_EQ(shownRows(), QStringLiteral("110100"));
    // Rows 0, 1 and 3 stack without holes.
    EXPECT_EQ(find("pn_SatisFiyati")->y(), 159);
    EXPECT_EQ(find("pn_Fiyati1")->y(), 242);
    EXPECT_EQ(find("pn_Fiyati3")->y(), 325);

    form->Timer_BarkodTimer();
    scan(QStringLiteral("B2"));
    EXPECT_EQ(shownRows(), QStringLiteral("100000"));
    EXPECT_EQ(text("Ed_barkod"), QStringLiteral("B2"));
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Armut"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("5,00 TL"));
    EXPECT_EQ(text("Ed_Fiyati1"), QString());
    EXPECT_EQ(text("Ed_Fiyati3"), QString());
}

TEST_F(LookupTest, shouldLeaveTheScreenAloneForABufferOfBlanks)
{
    startShop();
    scan(QStringLiteral("A1"));
    type(QStringLiteral("  \r"));
    // The eight texts are emptied; the barcode, the rows and the view stay; the blanks stay too.
    EXPECT_EQ(text("Ed_barkod"), QStringLiteral("A1"));
    EXPECT_EQ(text("Ed_urunadi"), QString());
    EXPECT_EQ(text("Ed_SatisFiyati"), QString());
    EXPECT_FALSE(visible("PN_Resim"));
    EXPECT_TRUE(visible("pn_SatisFiyati"));
    EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("  "));

    // The next barcode follows the blanks, and is found all the same.
    scan(QStringLiteral("B2"));
    EXPECT_EQ(text("Ed_barkod"), QStringLiteral("B2"));
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Armut"));
}

TEST_F(LookupTest, shouldFindEveryScanOfAScannerThatSendsCrLf)
{
    startShop();
    for (const QString& barcode : {QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("USD")}) {
        type(barcode + QStringLiteral("\r\n"));
        EXPECT_EQ(text("Ed_barkod"), barcode);
        EXPECT_FALSE(visible("PN_Resim")) << barcode.toStdString();
        EXPECT_EQ(form->barcodeBuffer(), QStringLiteral("\n"));
    }
}

TEST_F(LookupTest, shouldShrinkALongPriceUntilItFitsItsBox)
{
    startShop("EEEEEE", "3");
    auto* price = find<TPriceLabel>("Ed_SatisFiyati");
    scan(QStringLiteral("USD"));
    ASSERT_EQ(price->text(), QStringLiteral("0,500 $"));
    EXPECT_EQ(price->font().pixelSize(), 80);
    EXPECT_EQ(price->pos(), QPoint(227, -10));
    const int centre = price->geometry().center().y();

    // The long one shrinks: the whole text inside the box, same left edge and vertical centre.
    scan(QStringLiteral("LONG"));
    ASSERT_EQ(shownRows(), QStringLiteral("110000"));
    EXPECT_EQ(price->text(), QStringLiteral("1.234.567,891 TL"));
    const QWidget* box = price->parentWidget();
    EXPECT_LT(price->font().pixelSize(), 80);
    EXPECT_GE(price->font().pixelSize(), 30);
    EXPECT_EQ(price->x(), 227);
    EXPECT_LE(price->geometry().right(), box->width() - 1 - TPriceLabel::kRightPadding);
    EXPECT_LE(QFontMetrics(price->font()).horizontalAdvance(price->text()), price->width());
    EXPECT_NEAR(price->geometry().center().y(), centre, 1);
    EXPECT_EQ(text("Ed_Fiyati1"), QStringLiteral("12,000 TL"));

    // Back to the full size for a short price.
    scan(QStringLiteral("USD"));
    EXPECT_EQ(price->font().pixelSize(), 80);
    EXPECT_EQ(price->pos(), QPoint(227, -10));
}

TEST_F(LookupTest, shouldReturnToIdleFifteenTicksAfterAProduct)
{
    startShop();
    scan(QStringLiteral("A1"));
    for (int i = 0; i < 14; ++i)
        form->Timer_BarkodTimer();
    EXPECT_FALSE(visible("PN_Resim"));
    form->Timer_BarkodTimer();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("0"));
    EXPECT_TRUE(visible("PN_Resim"));
    EXPECT_EQ(shownRows(), QStringLiteral("000000"));
    EXPECT_EQ(text("Ed_barkod"), QString());
    form->Timer_BarkodTimer();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("14"));
}

// ---------------------------------------------------------------------------------------------------
// A lookup that fails in the database.

TEST_F(MainFormTest, shouldShowADatabaseErrorEmptyTheBufferAndWorkOnceFixed)
{
    // The barcode table is missing until the test makes it.
    QStringList schema = sorvelin::test::shopSchema();
    schema.erase(std::remove_if(schema.begin(), schema.end(),
                                [](const QString& s) { return s.contains(QStringLiteral("W_BARKOD")); }),
                 schema.end());
    TempDatabase shop(QStringLiteral("FIRMA1.FDB"), schema);
    shop.execute(QStringLiteral("INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) "
                                "VALUES (1, 'Elma', 'KG', 1, 3.5)"));
    start(databaseSettings(shop.folder()));
    ASSERT_TRUE(form->isReady()) << messages.shown.join(u'|').toStdString();

    scan(QStringLiteral("A1"));
    EXPECT_TRUE(messages.shown.isEmpty()) << "no box for the next customer's Enter to close";
    EXPECT_EQ(form->databaseNotice(),
              QStringLiteral("Veritabanına ulaşılamıyor\nVeritabanında beklenen bir tablo veya sütun yok."));
    EXPECT_EQ(form->barcodeBuffer(), QString());
    EXPECT_TRUE(visible("PN_Resim"));
    EXPECT_EQ(text("Ed_barkod"), QString()) << "no barcode over empty prices";

    const QStringList all = sorvelin::test::shopSchema();
    QStringList barcodeTable;
    for (const QString& s : all)
        if (s.contains(QStringLiteral("W_BARKOD")))
            barcodeTable << s;
    shop.execute(barcodeTable);
    shop.execute(QStringLiteral("INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, 'A1', 1)"));

    scan(QStringLiteral("A1"));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    EXPECT_EQ(form->databaseNotice(), QString());
    EXPECT_EQ(text("Ed_barkod"), QStringLiteral("A1"));
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("3,50 TL"));
}

} // namespace

TEST_F(LookupTest, shouldKeepCountingDownBehindTheSettingsDialog)
{
    startShop();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    scan(QStringLiteral("A1"));
    ASSERT_FALSE(visible("PN_Resim"));
    // The real one-second timer, not driven by hand: it must tick while the modal dialog is open.
    closeSettingsDialogWhen([this] { return form->idleTicks() >= 2; });
    QTest::keyClick(form, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(dialogSeen, QStringLiteral("frAyarlar"));
    EXPECT_GE(form->idleTicks(), 2);
    EXPECT_EQ(form->windowTitle(), QString::number(15 - form->idleTicks()));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

TEST_F(LookupTest, shouldShowAnErrorWhileTheServerIsDownAndScanAgainOnceItIsBack)
{
    // The file is made by the test run's server and then served only by a server of this test's own.
    TempDatabase file(QStringLiteral("FIRMA1.FDB"));
    file.execute(
        QStringList{QStringLiteral("INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) "
                                   "VALUES (1, 'Elma', 'KG', 1, 3.5)"),
                    QStringLiteral("INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, 'A1', 1)")});
    sorvelin::test::OwnServer server;
    start(sorvelin::test::SettingsText::atServer(server.port(), server.password(), file.folder()));
    ASSERT_TRUE(form->isReady()) << messages.shown.join(u'|').toStdString();
    scan(QStringLiteral("A1"));
    ASSERT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));

    server.stop();
    // Answered once the reconnect it asked for has failed.
    scanAndWait(QStringLiteral("A1"));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    EXPECT_TRUE(form->databaseNotice().startsWith(QStringLiteral("Veritabanına ulaşılamıyor\n")));
    EXPECT_EQ(form->barcodeBuffer(), QString()) << "the failed scan must not stick to the next one";
    EXPECT_TRUE(visible("PN_Resim"));
    EXPECT_EQ(text("Ed_barkod"), QString());

    // Back again: the station finds it by itself and takes the notice away, without a scan.
    server.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->databaseNotice().isEmpty(); }, 60000));
    scanAndWait(QStringLiteral("A1"));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    EXPECT_EQ(text("Ed_barkod"), QStringLiteral("A1"));
    EXPECT_EQ(text("Ed_SatisFiyati"), QStringLiteral("3,50 TL"));
    EXPECT_FALSE(visible("PN_Resim"));
}

// ---- The shop-floor screen: the word for a product not found, campaign pictures, kiosk layout -------

using ScreenTest = LookupTest;

TEST_F(ScreenTest, shouldSayAProductIsNotFoundForThreeSecondsOnlyWhenSwitchedOn)
{
    startShop("EEEEEE", "2", QStringLiteral("[Ekran]\nbulunamadi=E\n"));
    QWidget* focus = QApplication::focusWidget();
    scan(QStringLiteral("YOK123"));
    EXPECT_EQ(form->notFoundNotice(), QStringLiteral("Ürün bulunamadı\nYOK123"));
    EXPECT_TRUE(visible("PN_Resim"));
    EXPECT_TRUE(form->notFoundTimer().isActive());
    EXPECT_EQ(form->notFoundTimer().interval(), 3000);
    EXPECT_EQ(QApplication::focusWidget(), focus) << "the word must not take the focus";

    // The next scan works at once and takes the word away.
    scan(QStringLiteral("A1"));
    EXPECT_EQ(form->notFoundNotice(), QString());
    EXPECT_EQ(text("Ed_urunadi"), QStringLiteral("Elma"));

    // Left alone, the word goes when its time is up and the plain idle view stays.
    scan(QStringLiteral("NOCARD"));
    ASSERT_EQ(form->notFoundNotice(), QStringLiteral("Ürün bulunamadı\nNOCARD"));
    form->notFoundTimer().setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->notFoundNotice().isEmpty(); }, 10000));
    EXPECT_TRUE(visible("PN_Resim"));
    EXPECT_EQ(form->barcodeBuffer(), QString());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
}

TEST_F(ScreenTest, shouldSayNothingOfAProductNotFoundWithoutTheSetting)
{
    startShop();
    scan(QStringLiteral("YOK123"));
    EXPECT_EQ(form->notFoundNotice(), QString());
    EXPECT_FALSE(form->notFoundTimer().isActive());
    EXPECT_EQ(form->campaignPictures(), nullptr);
}

TEST_F(ScreenTest, shouldShowTheCampaignPicturesWhileIdleAndBeginAgainAfterAProduct)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& [name, colour] : {std::pair{"a.png", Qt::red}, std::pair{"b.jpg", Qt::green}}) {
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(folder.filePath(QLatin1String(name))));
    }
    startShop("EEEEEE", "2", QStringLiteral("[Ekran]\nresimklasoru=%1\nresimsuresi=5\n").arg(folder.path()));
    sorvelin::ekran::CampaignPictures* pictures = form->campaignPictures();
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->interval(), std::chrono::seconds(5));
    auto* idle = find<TIdlePicture>("cxImage1x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures->currentFile() == u"a.png"; }, 10000));
    EXPECT_EQ(idle->pixmap().size(), QSize(64, 36));
    EXPECT_FALSE(visible("cxImage1")) << "the logo belongs to the built-in picture";
    // Pictures are read at the size the idle view shows them.
    EXPECT_EQ(pictures->screenSize(), idle->pixelSize());
    EXPECT_FALSE(idle->pixelSize().isEmpty());

    pictures->advance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures->currentFile() == u"b.jpg"; }, 10000));
    // An idle reset while idle does not begin the pictures again.
    form->ac_sifirlaExecute();
    EXPECT_EQ(pictures->currentFile(), QStringLiteral("b.jpg"));

    // A scan interrupts them; the idle view after the product begins with the first picture.
    scan(QStringLiteral("A1"));
    EXPECT_FALSE(pictures->isRunning());
    form->ac_sifirlaExecute();
    EXPECT_TRUE(pictures->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures->currentFile() == u"a.png" && !pictures->isDecoding(); }, 10000));
}

struct KioskCase {
    const char* name;
    QSize window; // the screen's own pixels: no scale factor
};

class KioskLayoutTest : public LookupTest, public ::testing::WithParamInterface<KioskCase> {};

// The station's own product, six prices and a long name, in the kiosk view over the whole window.
TEST_P(KioskLayoutTest, shouldFitTheWholeProductViewOnTheScreen)
{
    const KioskCase& c = GetParam();
    startShop("EEEEEE", "2", QStringLiteral("[Ekran]\ntamekran=E\n"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->cursor().shape(), Qt::BlankCursor);
    form->resize(c.window);
    QCoreApplication::processEvents();
    scan(QStringLiteral("LONGNAME"));
    const sorvelin::ProductView& product = form->model().product();
    ASSERT_EQ(product.name, QStringLiteral("Ovaköy Eski Kaşar Peyniri Tam Yağlı Olgunlaştırılmış 700 g"));

    auto* kiosk = form->findChild<sorvelin::KioskView*>();
    ASSERT_NE(kiosk, nullptr);
    EXPECT_FALSE(visible("pn_Main")) << "the designed layer gives the kiosk view its place";
    EXPECT_EQ(kiosk->mapTo(form, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(kiosk->width(), c.window.width());
    EXPECT_EQ(kiosk->height() + find("RzStatusBar1")->height(), c.window.height());
    const QString name = kiosk->nameLabel()->text();
    EXPECT_EQ(QString(name).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
              QString(product.name).remove(QLatin1Char(' ')));
    for (int i = 0; i < 6; ++i) {
        QLabel* price = kiosk->priceLabel(i);
        EXPECT_TRUE(price->isVisibleTo(kiosk)) << i;
        EXPECT_EQ(price->text(), product.rows[std::size_t(i)].text);
        EXPECT_TRUE(kiosk->rect().contains(price->geometry())) << i;
        EXPECT_LE(QFontMetrics(price->font()).horizontalAdvance(price->text()), price->width());
    }

    // Back to idle, nothing of the product is left behind the picture.
    form->ac_sifirlaExecute();
    EXPECT_EQ(kiosk->mainRow(), -1);
}

// A monitor turned on its side, or given a new mode with xrandr, while the station runs: the screen tells
// its new geometry, and the window covers it again with the view laid out for it.
TEST_F(LookupTest, shouldLayTheKioskViewOutAgainWhenTheScreenChangesSize)
{
    startShop("EEEEEE", "2", QStringLiteral("[Ekran]\ntamekran=E\n"));
    scan(QStringLiteral("LONGNAME"));
    auto* kiosk = form->findChild<sorvelin::KioskView*>();
    ASSERT_NE(kiosk, nullptr);
    QScreen* screen = form->screen();
    ASSERT_NE(screen, nullptr);
    for (const QRect& geometry : {QRect(0, 0, 1080, 1920), QRect(0, 0, 1366, 768), QRect(0, 0, 800, 480)}) {
        ASSERT_TRUE(QMetaObject::invokeMethod(screen, "geometryChanged", Q_ARG(QRect, geometry)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->geometry() == geometry; }, 5000)) << form->geometry().width();
        EXPECT_TRUE(QTest::qWaitFor([&] { return kiosk->width() == geometry.width(); }, 5000)) << kiosk->width();
        const QRect name = kiosk->nameLabel()->geometry();
        EXPECT_TRUE(kiosk->rect().contains(name)) << geometry.width();
        QLabel* price = kiosk->priceLabel(kiosk->mainRow());
        EXPECT_TRUE(kiosk->rect().contains(price->geometry())) << geometry.width();
        EXPECT_LE(QFontMetrics(price->font()).horizontalAdvance(price->text()), price->width()) << geometry.width();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, KioskLayoutTest,
                         ::testing::Values(KioskCase{"landscape_1920x1080", {1920, 1080}},
                                           KioskCase{"square_1280x1024", {1280, 1024}},
                                           KioskCase{"portrait_1080x1920", {1080, 1920}},
                                           KioskCase{"panel_800x480", {800, 480}}),
                         [](const ::testing::TestParamInfo<KioskCase>& screen) {
                             return std::string(screen.param.name);
                         });
