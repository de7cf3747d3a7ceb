// SPDX-License-Identifier: MIT
// The products' pictures off the window's thread: which file answers, the cache's bounds, what is refused
// and said once, a file put right tried again, and a code's answer remembered for a while.
#include "MainForm/ProductPictures.h"
#include "core/EkranSettings.h"
#include "core/ProductView.h"
#include "support/LogCapture.h"
#include "support/PictureFiles.h"
#include "support/TestSupport.h"

#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using namespace std::chrono_literals;
using sorvelin::ProductPictureLimits;
using sorvelin::ProductPictures;
using sorvelin::ProductView;
using sorvelin::test::LogCapture;
using sorvelin::test::PictureFolder;

// The cases write encoded images or raw bytes into the fixture's folder, hand its path to a
// ProductPictures and judge the pictures that come back through the pictureReady signal. Nearly
// all requests go through ask(), which turns the asynchronous answer into a return value by
// running the event loop until the matching ticket arrives. Solid colours tell which file
// answered, and the captured journal shows what was refused. The limits decide how much a case can
// see: a recheck of zero makes each request look at the folder again, while the hand-moved clock
// tests the remembering itself.
const QString kRefused = QStringLiteral("Ürün resmi gösterilemiyor");
const QSize kSlot(300, 200);

// Without a card ID the barcode is the only name to look up; with one, the ID is the second
// choice.
ProductView product(const QString& barcode, std::optional<qint64> cardId = std::nullopt)
{
    ProductView view;
    view.barcode = barcode;
    view.cardId = cardId;
    return view;
}

QImage solid(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The colour at the middle of a picture, to tell pictures apart.
QColor middle(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// JPEG is lossy, so an exact comparison would fail; a channel may be off by up to 11. A null image
// gives an invalid colour whose channels read 0, so it cannot pass for red, green or blue.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

// A clock a test moves by hand; read on the worker thread.
struct HandClock {
    // Shared, so that the clock function handed to the loader and the test's own copy move
    // together; atomic, because the test writes while the worker reads.
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(0);
    ProductPictures::Clock clock() const
    {
        // Captures the pointer and not this, so the counter lives as long as the loader holds the
        // function.
        return [ms = ms] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms->load())); };
    }
    // Can be const, since only the counter pointed at changes; this lets a test keep its HandClock
    // const.
    void advance(std::chrono::milliseconds by) const { *ms += by.count(); }
};

// A loader is a local of the test body, so it is destroyed before the folder it reads from and the
// log that catches its lines.
class ProductPicturesTest : public ::testing::Test {
protected:
    // The journal's catcher goes first, so the loader's filter of the decoders' words stands before it.
    LogCapture log{QtWarningMsg};
    PictureFolder folder;

    std::unique_ptr<ProductPictures> make(ProductPictureLimits limits = {}, ProductPictures::Clock clock = {})
    {
        return std::make_unique<ProductPictures>(folder.path(), limits, std::move(clock));
    }

    // The answer to one request, waited for.
    static QImage ask(ProductPictures& pictures, const ProductView& view, QSize slot = kSlot)
    {
        QImage answer;
        bool answered = false;
        quint64 ticket = 0;
        // Connected before the request is made, so the answer cannot slip by. The ticket is
        // captured by reference because its value is known only once request() returns.
        const auto connection = QObject::connect(&pictures, &ProductPictures::pictureReady,
                                                 [&](quint64 t, const QImage& image) {
                                                     // Answers to other requests are passed over. The
                                                     // answer has to arrive after request() has returned:
                                                     // until then ticket is still 0 and would not match.
                                                     if (t == ticket) {
                                                         answer = image;
                                                         answered = true;
                                                     }
                                                 });
        ticket = pictures.request(view, slot);
        // Waiting runs the event loop. After 20 seconds without an answer the case is marked
        // failed and a null image is returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000)) << "no answer";
        // The lambda refers to locals of this call, so it must not outlive it: a later answer
        // would write into a dead stack frame.
        QObject::disconnect(connection);
        return answer;
    }

    void save(const QString& name, const QImage& image, const char* format) const
    {
        folder.write(name, sorvelin::test::encoded(image, format));
    }
};

TEST_F(ProductPicturesTest, shouldAnswerWithTheFirstNameThatReadsScaledToFitTheSlot)
{
    // Scaled by the smaller of 300/600 and 200/600, which gives 200x200.
    save(QStringLiteral("3.jpg"), solid({600, 600}, Qt::blue), "JPEG");
    // Both sides shrink by a third: 300/900 is smaller than 200/300, so the result is 300x100.
    save(QStringLiteral("8690000000035.png"), solid({900, 300}, Qt::red), "PNG");
    // Grows by 2.5, the smaller of 300/40 and 200/80, to 100x200.
    save(QStringLiteral("8690000000042.jpeg"), solid({40, 80}, Qt::green), "JPEG");
    auto pictures = make();
    const struct {
        const char* label;
        ProductView view;
        QColor colour; // invalid: no picture
        QSize size;
    } cases[] = {
        {"barcode before the ID", product(QStringLiteral("8690000000035"), 3), Qt::red, {300, 100}},
        {"the ID when the barcode has none", product(QStringLiteral("8690000000059"), 3), Qt::blue, {200, 200}},
        {"a small one grows to fit", product(QStringLiteral("8690000000042")), Qt::green, {100, 200}},
        {"neither", product(QStringLiteral("8690000000066"), 4), QColor(), {}},
        {"an unsafe code is not looked up", product(QStringLiteral("../") + folder.path() + QStringLiteral("/3")),
         QColor(), {}},
        {"nor a name with its extension", product(QStringLiteral("8690000000035.png")), QColor(), {}},
    };
    for (const auto& c : cases) {
        const QImage image = ask(*pictures, c.view);
        // An invalid colour in the table means that a null image is expected, so one check covers
        // both outcomes.
        ASSERT_EQ(image.isNull(), !c.colour.isValid()) << c.label;
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), c.size) << c.label;
            EXPECT_TRUE(near(middle(image), c.colour)) << c.label;
        }
    }
    // A product without a picture is an ordinary case and must not fill the journal.
    EXPECT_EQ(log.count(kRefused), 0) << log.text().toStdString();
}

TEST_F(ProductPicturesTest, shouldReadWebpWhereQtCan)
{
    if (!QImageReader::supportedImageFormats().contains("webp"))
        GTEST_SKIP() << "no WebP reader (qt6-image-formats-plugins)";
    EXPECT_TRUE(sorvelin::ReadableProductPictureExtensions().contains(QStringLiteral("webp")));
    save(QStringLiteral("7.webp"), solid({300, 200}, Qt::magenta), "WEBP");
    auto pictures = make();
    // No file is named after the barcode, so the answer comes from the card ID.
    EXPECT_TRUE(near(middle(ask(*pictures, product(QStringLiteral("X"), 7))), Qt::magenta));
}

// At most so many pictures and so many bytes, the least recently shown going first.
TEST_F(ProductPicturesTest, shouldKeepTheCacheWithinItsBoundsDroppingTheLeastRecentlyShown)
{
    for (const char* code : {"A", "B", "C", "D"})
        save(QString::fromLatin1(code) + QStringLiteral(".png"), solid({300, 200}, Qt::gray), "PNG");
    // The sources already have the slot's size, so a kept picture takes 4 bytes a pixel: 240000
    // bytes.
    const qint64 one = 300 * 200 * 4;
    ProductPictureLimits limits;
    limits.cacheEntries = 3;
    limits.recheck = 0ms; // every request looks at the folder, and finds what is kept there
    auto pictures = make(limits);
    for (const char* code : {"A", "B", "C", "A", "D"})
        ASSERT_FALSE(ask(*pictures, product(QString::fromLatin1(code))).isNull()) << code;
    EXPECT_EQ(pictures->cachedPictures(), 3);
    // Listed from least to most recently shown. The second request for A leaves B, C, A; D makes
    // four, so B goes.
    EXPECT_EQ(pictures->keptFiles(), (QStringList{QStringLiteral("C.png"), QStringLiteral("A.png"), QStringLiteral("D.png")}))
        << "B was shown least recently";

    limits.cacheEntries = 32;
    // 600000 bytes hold two pictures (480000) but not three (720000), so C pushes out A and D
    // pushes out B. The entry limit of 32 plays no part here.
    limits.cacheBytes = one * 5 / 2;
    pictures = make(limits);
    for (const char* code : {"A", "B", "C", "D"})
        ask(*pictures, product(QString::fromLatin1(code)));
    EXPECT_EQ(pictures->keptFiles(), (QStringList{QStringLiteral("C.png"), QStringLiteral("D.png")}));
    EXPECT_LE(pictures->cachedBytes(), limits.cacheBytes);

    // Another slot is another scaling: both are kept, each counted.
    ask(*pictures, product(QStringLiteral("D")), QSize(150, 100));
    EXPECT_EQ(pictures->keptFiles(), (QStringList{QStringLiteral("C.png"), QStringLiteral("D.png"), QStringLiteral("D.png")}));
    // The 150x100 picture adds 60000 bytes, 540000 in all, which is still under the limit, so
    // nothing is dropped.
    EXPECT_EQ(pictures->cachedBytes(), 2 * one + one / 4);
}

// Damaged, huge or not a picture at all: refused with one journal line per file, however often it is
// scanned, and the next name (the card ID's) is tried.
TEST_F(ProductPicturesTest, shouldRefuseWhatCannotBeShownAndSayItOncePerFile)
{
    const QByteArray goodJpeg =
        sorvelin::test::encoded(sorvelin::test::productDrawing({400, 600}, Qt::red, QStringLiteral("X")), "JPEG");
    const QByteArray goodPng = sorvelin::test::encoded(sorvelin::test::picture(300, 300), "PNG");
    const struct {
        const char* label;
        QString name;
        QByteArray bytes;
        // The part of the journal line that names the reason.
        const char* why;
    } cases[] = {
        {"truncated JPEG", QStringLiteral("b1.jpg"), goodJpeg.left(goodJpeg.size() / 2), "bozuk ("},
        {"truncated PNG", QStringLiteral("b2.png"), goodPng.left(goodPng.size() / 2), "bozuk"},
        {"header of 60000x60000", QStringLiteral("b3.jpg"), sorvelin::test::claimingSize(goodJpeg, 60000, 60000),
         "60000x60000, 40 megapikselden büyük"},
        {"PNG header of 100000x100000", QStringLiteral("b4.png"),
         sorvelin::test::kPngSignature + sorvelin::test::ihdr(100000, 100000, 8, 6) +
             sorvelin::test::pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) +
             sorvelin::test::pngChunk("IEND", {}),
         "100000x100000, 40 megapikselden büyük"},
        {"text", QStringLiteral("b5.png"), QByteArray("Bu bir resim değil.\n"), "PNG, JPEG ya da WebP değil"},
        {"a BMP under a PNG's name", QStringLiteral("b6.png"), sorvelin::test::encoded(solid({9, 9}, Qt::red), "BMP"),
         "PNG, JPEG ya da WebP değil"},
        {"larger than the file limit", QStringLiteral("b7.png"), goodPng + QByteArray(1024 * 1024, '\0'),
         "dosya 1 MiB'tan büyük"},
    };
    ProductPictureLimits limits;
    // The padded PNG in the last row starts with a readable image, so only its length, over 1 MiB,
    // can get it refused.
    limits.fileBytes = 1024 * 1024;
    limits.recheck = 0ms;
    auto pictures = make(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.bytes.isEmpty());
        folder.write(c.name, c.bytes);
        // The digit in the name becomes the card ID: b3.jpg is asked for as barcode b3 with ID 3,
        // and 3.png is the good green picture to fall back on.
        const QString id = c.name.mid(1, 1);
        save(id + QStringLiteral(".png"), solid({30, 20}, Qt::green), "PNG");
        const ProductView view = product(c.name.section(u'.', 0, 0), id.toLongLong());
        // With a recheck of zero each scan meets the bad file again, so a single line shows that
        // the refusal itself is remembered.
        for (int scan = 0; scan < 3; ++scan)
            EXPECT_TRUE(near(middle(ask(*pictures, view)), Qt::green)) << scan;
        const QStringList lines = log.lines().filter(c.name);
        ASSERT_EQ(lines.size(), 1) << log.text().toStdString();
        EXPECT_TRUE(lines.front().startsWith(kRefused)) << lines.front().toStdString();
        EXPECT_TRUE(lines.front().contains(QString::fromUtf8(c.why))) << lines.front().toStdString();
    }
    // Counts the whole log and not just the lines with a file's name, so a warning from an image
    // decoder would fail here too.
    EXPECT_EQ(log.lines().size(), int(std::size(cases))) << "nothing but one line a file: " << log.text().toStdString();
}

// A file put right (another size or time) is tried again; put wrong again, it is said again.
TEST_F(ProductPicturesTest, shouldTryAReplacedFileAgain)
{
    ProductPictureLimits limits;
    // Otherwise the first answer would be remembered and the replaced file not noticed within this
    // test.
    limits.recheck = 0ms;
    auto pictures = make(limits);
    const ProductView view = product(QStringLiteral("8690000000035"));
    const QString name = QStringLiteral("8690000000035.png");
    folder.write(name, "bozuk");
    EXPECT_TRUE(ask(*pictures, view).isNull());
    EXPECT_TRUE(ask(*pictures, view).isNull());
    EXPECT_EQ(log.count(name), 1);

    save(name, solid({300, 200}, Qt::red), "PNG");
    EXPECT_TRUE(near(middle(ask(*pictures, view)), Qt::red));
    // Same dimensions and one flat colour again, so the two files may be equally long; the file's
    // time then has to tell them apart.
    save(name, solid({300, 200}, Qt::blue), "PNG");
    EXPECT_TRUE(near(middle(ask(*pictures, view)), Qt::blue)) << "a picture replaced shows the new one";

    folder.write(name, "yine bozuk");
    EXPECT_TRUE(ask(*pictures, view).isNull());
    // One line for the first bad file and one for this one; the good pictures between them made
    // the refusal news again.
    EXPECT_EQ(log.count(name), 2) << log.text().toStdString();
}

// Within the recheck time a code is answered from memory: a picture added meanwhile shows after it.
TEST_F(ProductPicturesTest, shouldRememberACodesAnswerForAWhile)
{
    const HandClock clock;
    auto pictures = make({}, clock.clock());
    const ProductView view = product(QStringLiteral("8690000000035"), 3);
    EXPECT_TRUE(ask(*pictures, view).isNull());
    save(QStringLiteral("3.png"), solid({300, 200}, Qt::red), "PNG");
    // The default recheck time is 30 seconds: at 29 the empty answer still holds, and one second
    // later the folder is looked at again.
    clock.advance(29s);
    EXPECT_TRUE(ask(*pictures, view).isNull()) << "remembered: the folder is not asked";
    clock.advance(1s);
    EXPECT_FALSE(ask(*pictures, view).isNull());

    // A picture answered from memory is the one kept, as long as its file stands.
    QFile::remove(folder.file(QStringLiteral("3.png")));
    EXPECT_FALSE(ask(*pictures, view).isNull());
    clock.advance(30s);
    EXPECT_TRUE(ask(*pictures, view).isNull());
}

// A request made stale by the next one before it started is not read at all.
TEST_F(ProductPicturesTest, shouldAnswerOnlyTheLatestOfRequestsMadeTogether)
{
    save(QStringLiteral("A.png"), solid({300, 200}, Qt::red), "PNG");
    save(QStringLiteral("B.png"), solid({300, 200}, Qt::blue), "PNG");
    auto pictures = make();
    QList<quint64> answered;
    QObject::connect(pictures.get(), &ProductPictures::pictureReady,
                     [&](quint64 ticket, const QImage&) { answered << ticket; });
    QList<quint64> asked;
    // Made without returning to the event loop. The codes alternate, so consecutive requests ask
    // for different files; the last one, i = 19, asks for A.
    for (int i = 0; i < 20; ++i)
        asked << pictures->request(product(QString::fromLatin1(i % 2 ? "A" : "B")), kSlot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures->pending() == 0; }, 20000));
    // Delivers answers that may still be queued when nothing is pending any more.
    QCoreApplication::processEvents();
    ASSERT_FALSE(answered.isEmpty());
    EXPECT_EQ(answered.last(), asked.last());
    // How many are skipped depends on how far the worker got, so only fewer answers than requests
    // is asked for.
    EXPECT_LT(answered.size(), asked.size());
}

TEST_F(ProductPicturesTest, shouldTakeARelativeFolderFromTheExecutablesFolder)
{
    sorvelin::test::TempStation station;
    sorvelin::ekran::EkranSettings settings;
    // With no folder set the path stays empty and does not become the executable's folder.
    EXPECT_TRUE(sorvelin::ProductPictureFolderPath(settings).isEmpty());
    settings.urunResimleri = QStringLiteral("urunler/../resimler");
    // The path is also cleaned: urunler/.. cancels out and leaves resimler. The station's folder
    // already ends in a slash.
    EXPECT_EQ(sorvelin::ProductPictureFolderPath(settings), station.folder() + QStringLiteral("resimler"));
    settings.urunResimleri = QStringLiteral("/srv/urunler");
    EXPECT_EQ(sorvelin::ProductPictureFolderPath(settings), QStringLiteral("/srv/urunler"));
}

} // namespace
