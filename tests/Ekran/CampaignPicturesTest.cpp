// SPDX-License-Identifier: MIT
#include "Ekran/CampaignPictures.h"
#include "support/LogCapture.h"
#include "support/PictureFiles.h"

#include <QBuffer>
#include <QImageWriter>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace std::chrono_literals;
using sorvelin::ekran::CampaignPictures;
using sorvelin::ekran::PictureFiles;
using sorvelin::ekran::PictureNameLess;
using sorvelin::test::LogCapture;
using sorvelin::test::PictureFolder;
using sorvelin::test::blackBitmapPng;
using sorvelin::test::claimingSize;
using sorvelin::test::encoded;
using sorvelin::test::ihdr;
using sorvelin::test::jpeg;
using sorvelin::test::kPngSignature;
using sorvelin::test::picture;
using sorvelin::test::pngChunk;

namespace {

// Steps CampaignPictures through temporary folders of picture files and checks which file comes
// up, in what order, at what size, and what is kept in memory or logged. Most tests fill a folder,
// wrap it in a Show and call its start and advance, which wait for the step to end and return the
// name put on screen. Show adds one entry to both shown and images for each signal, so index i in
// either list is the same step. Reading ends through the event loop, so a test that calls the
// pictures directly has to wait or settle before it checks.
const QString kBuiltIn = QStringLiteral("<yerleşik>");

// ---- the show ----------------------------------------------------------------------------------------

// Records what the pictures put on screen: the file's name, or kBuiltIn.
class Show {
public:
    // The default interval of one hour outlasts a test, so steps come from the test's own calls.
    // Tests of the timer pass 20 or 30 ms instead.
    explicit Show(const QString& folder, std::chrono::milliseconds interval = 1h) : pictures(folder, interval)
    {
        // Connected before start can be called, so the first signal is recorded too. The file name
        // is read inside the handler, which requires currentFile to be already set when the signal
        // goes out.
        QObject::connect(&pictures, &CampaignPictures::pictureChanged, &pictures,
                         [this](const QImage& image) {
                             EXPECT_FALSE(image.isNull());
                             EXPECT_FALSE(pictures.currentFile().isEmpty());
                             shown.append(pictures.currentFile());
                             images.append(image);
                         });
        QObject::connect(&pictures, &CampaignPictures::builtInPicture, &pictures, [this] {
            EXPECT_TRUE(pictures.currentFile().isEmpty());
            shown.append(kBuiltIn);
            // A null image stands in for the built-in picture, so that shown and images keep the
            // same length and indexes.
            images.append(QImage());
        });
    }

    QString start()
    {
        pictures.start();
        return next();
    }
    QString advance()
    {
        pictures.advance();
        return next();
    }
    // Waits for the step under way to end with its one signal.
    QString next()
    {
        // Counted after start or advance has returned, so the signal must arrive later, through
        // the event loop. One emitted inside the call itself would already be in the count, and
        // the wait would run to its timeout.
        const qsizetype before = shown.size();
        // The 20 seconds are an upper bound: the wait runs the event loop and ends as soon as a
        // new entry is there.
        if (!QTest::qWaitFor([&] { return shown.size() > before; }, 20000)) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns one, so the failure is recorded and the function left by hand.
            ADD_FAILURE() << "no picture came";
            return {};
        }
        // Without settling first, a second signal still on its way would slip past the count below
        // and be taken for the next step's.
        settle();
        EXPECT_EQ(shown.size(), before + 1) << "one step, one signal";
        return shown.last();
    }
    // Lets every result already on its way arrive.
    void settle()
    {
        // If nothing is being decoded, the wait returns at once without running any events. The
        // two calls after it therefore deliver what a finished read has already posted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pictures.isDecoding(); }, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    CampaignPictures pictures;
    QStringList shown;
    QList<QImage> images;
};

// ---- order -------------------------------------------------------------------------------------------

TEST(PictureOrderTest, shouldSortNumbersByValueAndLettersWithoutCase)
{
    // Digit runs compare as numbers: in kampanya9 and kampanya10 the text is equal up to 9 against
    // 10, though character by character 9 would come after 1. The twenty nines exceed a 64-bit
    // integer, so a conversion to one would overflow. Several pairs appear in both directions, and
    // a.png against itself must be false, as std::sort requires of its comparison.
    const struct {
        QString a, b;
        bool less;
    } cases[] = {
        {QStringLiteral("2.png"), QStringLiteral("10.png"), true},
        {QStringLiteral("10.png"), QStringLiteral("2.png"), false},
        {QStringLiteral("kampanya9.png"), QStringLiteral("kampanya10.png"), true},
        {QStringLiteral("a.png"), QStringLiteral("B.png"), true},
        {QStringLiteral("B.png"), QStringLiteral("a.png"), false},
        {QStringLiteral("Çay.png"), QStringLiteral("çorba.png"), true},
        {QStringLiteral("9.png"), QStringLiteral("a.png"), true},
        {QStringLiteral("kampanya2.png"), QStringLiteral("kampanya2a.png"), true},
        // more digits than any integer holds
        {QStringLiteral("99999999999999999999.png"), QStringLiteral("100000000000000000000.png"), true},
        {QStringLiteral("100000000000000000000.png"), QStringLiteral("99999999999999999999.png"), false},
        // equal but for leading zeros or case: plain character order decides, so no two names tie
        {QStringLiteral("01.png"), QStringLiteral("1.png"), true},
        {QStringLiteral("1.png"), QStringLiteral("01.png"), false},
        {QStringLiteral("A.png"), QStringLiteral("a.png"), true},
        {QStringLiteral("a.png"), QStringLiteral("A.png"), false},
        {QStringLiteral("a.png"), QStringLiteral("a.png"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureNameLess(c.a, c.b), c.less) << c.a.toStdString() << " < " << c.b.toStdString();
}

// Listing goes by name and kind of entry, not by content: every file here holds a single x, and
// those with a fitting name are still listed.
TEST(PictureOrderTest, shouldListOnlyVisiblePngAndJpegFilesInShowingOrder)
{
    PictureFolder folder;
    for (const char* name : {"10.png", "2.PNG", "b.jpeg", "A.jpg", "1.png", "notes.txt", ".gizli.png", "png"})
        folder.write(QString::fromUtf8(name), "x");
    // A directory with a picture's name must not be listed, or a step would try to read it as a
    // file.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("3.png")));
    EXPECT_EQ(PictureFiles(folder.path()), (QStringList{"1.png", "2.PNG", "10.png", "A.jpg", "b.jpeg"}));
    // A missing folder and an unset one give an empty list rather than an error, which the
    // stepping relies on to fall back to the built-in picture.
    EXPECT_TRUE(PictureFiles(folder.file(QStringLiteral("yok"))).isEmpty());
    EXPECT_TRUE(PictureFiles(QString()).isEmpty());
}

// ---- stepping ----------------------------------------------------------------------------------------

TEST(CampaignPicturesTest, shouldShowThePicturesInNameOrderAndComeRound)
{
    // The files are written out of order and each has its own width, so neither creation order nor
    // a right name with the wrong image can pass.
    PictureFolder folder;
    folder.png(QStringLiteral("10.png"), 10);
    folder.png(QStringLiteral("2.png"), 2);
    folder.png(QStringLiteral("b.png"), 12);
    folder.write(QStringLiteral("A.jpg"), encoded(picture(11), "JPEG"));
    Show show(folder.path());

    EXPECT_EQ(show.start(), QStringLiteral("2.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("10.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("A.jpg"));
    EXPECT_EQ(show.advance(), QStringLiteral("b.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("2.png"));
    // The image handed over is the file's own.
    const QList<int> widths = {2, 10, 11, 12, 2};
    for (qsizetype i = 0; i < widths.size(); ++i)
        EXPECT_EQ(show.images[i].width(), widths[i]);
    // Converted first because images of different formats do not compare equal. The pixels are
    // compared for a PNG, since JPEG compression would change them.
    EXPECT_EQ(show.images[0].convertToFormat(QImage::Format_RGB32), picture(2));
}

TEST(CampaignPicturesTest, shouldStartFromTheFirstPictureAfterAScan)
{
    PictureFolder folder;
    for (const char* name : {"a.png", "b.png", "c.png"})
        folder.png(QString::fromUtf8(name));
    Show show(folder.path());

    EXPECT_EQ(show.start(), QStringLiteral("a.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("b.png"));
    // The stop comes with b on screen. A place remembered across it would make the next start show
    // b or c instead of a.
    show.pictures.stop();
    EXPECT_FALSE(show.pictures.isRunning());
    show.pictures.advance(); // stopped: nothing happens
    EXPECT_FALSE(show.pictures.isDecoding());
    EXPECT_EQ(show.start(), QStringLiteral("a.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("b.png"));
}

TEST(CampaignPicturesTest, shouldPickUpPicturesAddedAndRemovedBetweenSteps)
{
    // The folder is listed anew at each step, and the place in it is kept by name. After a, the
    // new b follows; with c gone and d added, d follows b. An index into the old list would skip
    // or repeat pictures here.
    PictureFolder folder;
    folder.png(QStringLiteral("a.png"));
    folder.png(QStringLiteral("c.png"));
    Show show(folder.path());

    EXPECT_EQ(show.start(), QStringLiteral("a.png"));
    folder.png(QStringLiteral("b.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("b.png"));
    folder.remove(QStringLiteral("c.png"));
    folder.png(QStringLiteral("d.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("d.png"));
    // The picture on screen goes: the one after its place follows, round to the first.
    folder.remove(QStringLiteral("d.png"));
    // Nothing sorts after the removed d, so the step goes round to a, the first of the remaining a
    // and b.
    EXPECT_EQ(show.advance(), QStringLiteral("a.png"));
    folder.remove(QStringLiteral("b.png"));
    folder.remove(QStringLiteral("a.png"));
    EXPECT_EQ(show.advance(), kBuiltIn);
    folder.png(QStringLiteral("e.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("e.png"));
}

TEST(CampaignPicturesTest, shouldStepByItselfEveryInterval)
{
    PictureFolder folder;
    for (const char* name : {"a.png", "b.png", "c.png"})
        folder.png(QString::fromUtf8(name));
    Show show(folder.path(), 20ms);
    // Started directly instead of through show.start, which expects exactly one signal: at 20 ms
    // the timer could add another while it settles.
    show.pictures.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return show.shown.size() >= 4; }, 20000));
    // More than four steps may have happened by now, so the first four are compared: one full
    // round and the return to a.
    EXPECT_EQ(show.shown.mid(0, 4), (QStringList{"a.png", "b.png", "c.png", "a.png"}));
    show.pictures.stop();
}

// ---- files that cannot be shown ----------------------------------------------------------------------

TEST(CampaignPicturesTest, shouldSkipFilesThatAreNotWholePicturesOrAreTooLarge)
{
    // Each numbered file fails in its own way or, like 1 and 7, is meant to be shown. The good
    // ones have different widths, so the image tells which file was read.
    PictureFolder folder;
    folder.png(QStringLiteral("1.png"), 21);
    folder.write(QStringLiteral("2.png"), "Bu bir resim değil.\n");
    const QByteArray whole = encoded(picture(200, 100), "PNG");
    folder.write(QStringLiteral("3.png"), whole.left(whole.size() / 2));
    // A header claiming 10000 x 10000 and the start of its data: enough to tell the size.
    folder.write(QStringLiteral("4.png"), kPngSignature + ihdr(10000, 10000, 8, 6) +
                                              pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) +
                                              pngChunk("IEND", {}));
    // Over 64 megapixels, yet cheap to decode: only the size check keeps it off the screen.
    folder.write(QStringLiteral("5.png"), blackBitmapPng(8100, 8000));
    folder.write(QStringLiteral("6.png"), encoded(picture(22), "BMP")); // a decoder the setting does not name
    folder.write(QStringLiteral("7.jpg"), encoded(picture(23), "PNG")); // content decides, not the name
    folder.write(QStringLiteral("8.png"), QByteArray());

    // Constructed before the reader checks below because Qt's image allocation limit is one
    // setting for the whole process.
    Show show(folder.path());
    // The damaged files are damaged in the way meant; the too large one would decode under the
    // allocation limit the pictures set.
    EXPECT_EQ(QImageReader(folder.file(QStringLiteral("4.png"))).size(), QSize(10000, 10000));
    EXPECT_TRUE(QImageReader(folder.file(QStringLiteral("3.png"))).read().isNull());
    // 8100 x 8000 is 64.8 million pixels. The full read must succeed here, otherwise 5.png would
    // be skipped for failing to decode and the size check would go untested.
    EXPECT_EQ(QImageReader(folder.file(QStringLiteral("5.png"))).read().size(), QSize(8100, 8000));

    EXPECT_EQ(show.start(), QStringLiteral("1.png"));
    // One step passes over 2 to 6 and ends with a single signal; the next passes over 8 and comes
    // round to 1.
    EXPECT_EQ(show.advance(), QStringLiteral("7.jpg"));
    EXPECT_EQ(show.advance(), QStringLiteral("1.png"));
    EXPECT_EQ(show.images[1].width(), 23);
}

TEST(CampaignPicturesTest, shouldTellAProgressiveJpegByItsFrameHeader)
{
    PictureFolder folder;
    const QImage image = picture(64, 48);
    // Before its frame header a JPEG may carry large segments (EXIF, a colour profile): skipped, not read.
    QByteArray withProfile = jpeg(image, true);
    // Position 2 is just behind the two-byte start marker. The segment's length field, 0xEA62 or
    // 60002, counts its own two bytes, so 60000 bytes of filling follow. A wrong length would make
    // a reader land in the middle of the filling when it skips the segment.
    withProfile.insert(2, QByteArray("\xFF\xE2\xEA\x62", 4) + QByteArray(0xEA62 - 2, '\x01'));
    // Anything without a readable progressive frame header answers false: another format under a
    // .jpg name, a file cut after 20 bytes, an empty one.
    const struct {
        const char* name;
        QByteArray bytes;
        bool progressive;
    } cases[] = {
        {"progressive.jpg", jpeg(image, true), true},
        {"baseline.jpg", jpeg(image, false), false},
        {"profile.jpg", withProfile, true},
        {"png.jpg", encoded(image, "PNG"), false},
        {"cut.jpg", jpeg(image, true).left(20), false},
        {"empty.jpg", {}, false},
    };
    for (const auto& c : cases) {
        folder.write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(sorvelin::ekran::IsProgressiveJpeg(folder.file(QString::fromLatin1(c.name))), c.progressive)
            << c.name;
    }
    EXPECT_FALSE(QImageReader(folder.file(QStringLiteral("profile.jpg"))).read().isNull()) << "still a picture";
}

TEST(CampaignPicturesTest, shouldGiveTheBuiltInPictureWhenTheFolderHasNoneToShow)
{
    PictureFolder bad;
    bad.write(QStringLiteral("a.png"), "metin");
    // Forty bytes still begin like a JPEG but hold no picture to show.
    bad.write(QStringLiteral("b.jpg"), encoded(picture(30), "JPEG").left(40));
    PictureFolder empty;
    PictureFolder others;
    others.write(QStringLiteral("fiyatlar.txt"), "1,00");
    const struct {
        const char* what;
        QString folder;
    } cases[] = {
        {"only bad files", bad.path()},
        {"an empty folder", empty.path()},
        {"no pictures among the files", others.path()},
        {"a missing folder", empty.file(QStringLiteral("yok"))},
        {"no folder set", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Show show(c.folder);
        EXPECT_EQ(show.start(), kBuiltIn);
        // A step that finds nothing still ends with its signal, and the show keeps running, so a
        // picture put in the folder later can be found.
        EXPECT_EQ(show.advance(), kBuiltIn);
        EXPECT_TRUE(show.pictures.isRunning());
    }
}

TEST(CampaignPicturesTest, shouldNotRetryABadFolderBeforeTheIntervalIsOver)
{
    PictureFolder folder;
    folder.write(QStringLiteral("a.png"), "metin");
    folder.write(QStringLiteral("b.png"), QByteArray());
    Show show(folder.path());
    EXPECT_EQ(show.start(), kBuiltIn);
    // A retry of its own would be reading now, or would have shown again.
    show.settle();
    // A retry started by the events of the first settle would be waited for by this one and leave
    // a second entry in shown.
    show.settle();
    EXPECT_FALSE(show.pictures.isDecoding());
    EXPECT_EQ(show.shown, QStringList{kBuiltIn});
}

TEST(CampaignPicturesTest, shouldTryABadFolderAgainEachIntervalAndShowAPictureOnceOneArrives)
{
    PictureFolder folder;
    folder.write(QStringLiteral("a.png"), "metin");
    Show show(folder.path(), 30ms);
    show.pictures.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return show.shown.size() >= 3; }, 20000));
    // Each interval that finds nothing to show signals the built-in picture again.
    EXPECT_EQ(show.shown.mid(0, 3), (QStringList{kBuiltIn, kBuiltIn, kBuiltIn}));
    folder.png(QStringLiteral("b.png"));
    // The number of built-in entries before b.png depends on timing, so the newest entry is
    // watched rather than a fixed index. The list cannot be empty after the assertion above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return show.shown.last() == QStringLiteral("b.png"); }, 20000));
    show.pictures.stop();
}

TEST(CampaignPicturesTest, shouldGiveARewrittenFileAnotherChance)
{
    PictureFolder folder;
    folder.write(QStringLiteral("a.png"), "metin");
    Show show(folder.path());
    EXPECT_EQ(show.start(), kBuiltIn);
    EXPECT_EQ(show.advance(), kBuiltIn);
    // The name stays the same and the content becomes a real picture. A verdict remembered by name
    // alone would keep the file off the screen for good.
    folder.png(QStringLiteral("a.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("a.png"));
}

// ---- results that come too late ----------------------------------------------------------------------

TEST(CampaignPicturesTest, shouldDropAPictureThatArrivesAfterStop)
{
    PictureFolder folder;
    folder.png(QStringLiteral("a.png"));
    Show show(folder.path());
    // Start and stop run without the event loop in between, so the result cannot be delivered
    // before the stop. Settling afterwards gives it every chance to arrive and be wrongly shown.
    show.pictures.start();
    show.pictures.stop(); // the scan comes before the picture is read
    show.settle();
    EXPECT_TRUE(show.shown.isEmpty());
}

TEST(CampaignPicturesTest, shouldShowOnlyTheFirstPictureWhenStartedAgainWhileReading)
{
    PictureFolder folder;
    folder.png(QStringLiteral("a.png"));
    folder.png(QStringLiteral("b.png"));
    Show show(folder.path());
    EXPECT_EQ(show.start(), QStringLiteral("a.png"));
    show.pictures.advance(); // b is being read...
    show.pictures.stop();    // ...when a scan comes, and the idle view returns
    // The show is running again when b's result comes in, so checking that it runs is not enough
    // to drop it: the result must be known to belong to the earlier run.
    EXPECT_EQ(show.start(), QStringLiteral("a.png"));
    EXPECT_EQ(show.shown, (QStringList{"a.png", "a.png"}));
}

TEST(CampaignPicturesTest, shouldTakeAStepAskedForWhileReadingRightAfterIt)
{
    PictureFolder folder;
    for (const char* name : {"a.png", "b.png", "c.png"})
        folder.png(QString::fromUtf8(name));
    Show show(folder.path());
    show.pictures.start();
    // Both calls come while a is being read and merge into one waiting step. Taken separately they
    // would lead to a, b, c.
    show.pictures.advance();
    show.pictures.advance(); // more than one waiting step is one step
    ASSERT_TRUE(QTest::qWaitFor([&] { return show.shown.size() >= 2; }, 20000));
    show.settle();
    EXPECT_EQ(show.shown, (QStringList{"a.png", "b.png"}));
}

TEST(CampaignPicturesTest, shouldBeDestroyedSafelyWhileReading)
{
    PictureFolder folder;
    // A large picture makes the read long enough to be still under way when the object is
    // destroyed just after start.
    folder.write(QStringLiteral("a.png"), blackBitmapPng(4000, 4000));
    auto pictures = std::make_unique<CampaignPictures>(folder.path(), 1h);
    bool shown = false;
    QObject::connect(pictures.get(), &CampaignPictures::pictureChanged, [&] { shown = true; });
    pictures->start();
    pictures.reset();
    // Handles anything the read had already posted, so a late delivery would show up in the check
    // below.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

// ---- reading once, at the screen's size ----------------------------------------------------------------

// A picture decoded again is a new image; one handed out from the pictures kept is the same image.
TEST(CampaignPicturesTest, shouldReadEachPictureOnceAcrossRounds)
{
    PictureFolder folder;
    folder.png(QStringLiteral("a.png"), 30);
    folder.write(QStringLiteral("b.jpg"), encoded(picture(31), "JPEG"));
    Show show(folder.path());
    // Set before the first picture is read, because a change of screen size throws away the
    // pictures kept.
    show.pictures.setScreenSize(QSize(400, 300));

    EXPECT_EQ(show.start(), QStringLiteral("a.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("b.jpg"));
    EXPECT_EQ(show.advance(), QStringLiteral("a.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("b.jpg"));
    show.pictures.stop();
    EXPECT_EQ(show.start(), QStringLiteral("a.png")); // after a scan, too
    // Copies of a QImage share their cache key, so equal keys mean the file was not decoded again.
    // Entries 0, 2 and 4 are a.png, 1 and 3 are b.jpg.
    EXPECT_EQ(show.images[2].cacheKey(), show.images[0].cacheKey());
    EXPECT_EQ(show.images[4].cacheKey(), show.images[0].cacheKey());
    EXPECT_EQ(show.images[3].cacheKey(), show.images[1].cacheKey());
    // Each picture counts once, however often it was shown.
    EXPECT_EQ(show.pictures.cachedBytes(), show.images[0].sizeInBytes() + show.images[1].sizeInBytes());
}

TEST(CampaignPicturesTest, shouldReadAPictureAgainWhenItsFileOrTheScreenSizeChanges)
{
    PictureFolder folder;
    folder.png(QStringLiteral("a.png"), 30);
    folder.png(QStringLiteral("b.png"), 40);
    Show show(folder.path());
    show.pictures.setScreenSize(QSize(400, 300));

    EXPECT_EQ(show.start(), QStringLiteral("a.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("b.png"));
    folder.png(QStringLiteral("a.png"), 33); // rewritten: another size on disk
    EXPECT_EQ(show.advance(), QStringLiteral("a.png"));
    EXPECT_EQ(show.images.last().width(), 33);

    const qint64 before = show.images.last().cacheKey();
    show.pictures.setScreenSize(QSize(20, 10));
    // The kept pictures go at once, not at the next step, since they were fitted to the old size.
    EXPECT_EQ(show.pictures.cachedBytes(), 0);
    EXPECT_EQ(show.advance(), QStringLiteral("b.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("a.png"));
    EXPECT_NE(show.images.last().cacheKey(), before);
    // The scale is the smaller of 20/33 and 10/20, so 0.5: the height becomes 10 and the width
    // 16.5, cut to 16.
    EXPECT_EQ(show.images.last().size(), QSize(16, 10)); // 33x20 fitted into 20x10
}

TEST(CampaignPicturesTest, shouldReadLargePicturesScaledDownToFitTheScreen)
{
    PictureFolder folder;
    folder.write(QStringLiteral("genis.jpg"), encoded(picture(4000, 3000), "JPEG"));
    folder.write(QStringLiteral("uzun.png"), blackBitmapPng(300, 600));
    folder.png(QStringLiteral("kucuk.png"), 30);
    folder.write(QStringLiteral("panorama.jpg"), encoded(picture(5000, 1000), "JPEG"));
    // The tighter side decides and the proportions stay. For 4000 x 3000 on 1080 x 1920 that is
    // the width: 1080, and 1080 x 3/4 = 810 high. The 300 x 600 picture is bound by the height of
    // 300 and becomes 150 wide, and 5000 x 1000 held to 3840 gives 768.
    const struct {
        QString file;
        QSize screen;
        QSize shown;
    } cases[] = {
        {QStringLiteral("genis.jpg"), QSize(400, 300), QSize(400, 300)},
        {QStringLiteral("genis.jpg"), QSize(1080, 1920), QSize(1080, 810)},
        {QStringLiteral("uzun.png"), QSize(400, 300), QSize(150, 300)},
        {QStringLiteral("kucuk.png"), QSize(400, 300), QSize(30, 20)}, // never enlarged
        // No screen size known: at most 3840 pixels a side.
        {QStringLiteral("panorama.jpg"), QSize(), QSize(3840, 768)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Each case gets a folder with just its own file, so the first step must show that one.
        PictureFolder one;
        ASSERT_TRUE(QFile::copy(folder.file(c.file), one.file(c.file)));
        Show show(one.path());
        show.pictures.setScreenSize(c.screen);
        EXPECT_EQ(show.start(), c.file);
        EXPECT_EQ(show.images.last().size(), c.shown);
    }
}

TEST(CampaignPicturesTest, shouldLogAPictureThatCannotBeShownOncePerFileAndChange)
{
    PictureFolder folder;
    const QByteArray jpeg = encoded(picture(600, 400), "JPEG");
    // The local name hides the jpeg helper function for the rest of this test. Unlike a half PNG,
    // a JPEG cut here still yields an image, so it is both shown and logged.
    folder.write(QStringLiteral("a.jpg"), jpeg.left(jpeg.size() * 3 / 5)); // cut short: shown in part
    folder.write(QStringLiteral("b.png"), "metin");
    folder.png(QStringLiteral("c.png"));
    const LogCapture log;
    Show show(folder.path());
    show.pictures.setScreenSize(QSize(400, 300));

    EXPECT_EQ(show.start(), QStringLiteral("a.jpg"));
    EXPECT_EQ(show.advance(), QStringLiteral("c.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("a.jpg"));
    // A new screen size reads the damaged picture again, quietly.
    show.pictures.setScreenSize(QSize(300, 200));
    EXPECT_EQ(show.advance(), QStringLiteral("c.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("a.jpg"));
    EXPECT_EQ(show.images.last().size(), QSize(300, 200));
    // The file was read at two screen sizes by now, yet its fault is named once: the log goes by
    // file and its state, not by read.
    EXPECT_EQ(log.count(folder.file(QStringLiteral("a.jpg"))), 1) << log.text().toStdString();
    EXPECT_EQ(log.count(folder.file(QStringLiteral("b.png"))), 1) << log.text().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Corrupt JPEG")), 1) << "the decoder's own words, once, in our line";

    // Damaged again in another way: a new fault, logged once more.
    folder.write(QStringLiteral("a.jpg"), jpeg.left(jpeg.size() / 2));
    EXPECT_EQ(show.advance(), QStringLiteral("c.png"));
    EXPECT_EQ(show.advance(), QStringLiteral("a.jpg"));
    EXPECT_EQ(show.advance(), QStringLiteral("c.png"));
    // The second round over the same damaged file must add nothing, so the count below rises from
    // 1 to 2 and no further. The unchanged b.png stays at 1.
    EXPECT_EQ(show.advance(), QStringLiteral("a.jpg"));
    EXPECT_EQ(log.count(folder.file(QStringLiteral("a.jpg"))), 2) << log.text().toStdString();
    EXPECT_EQ(log.count(folder.file(QStringLiteral("b.png"))), 1);
}

// A progressive JPEG's decoder holds the whole picture however small it is read: one over the bound is
// skipped unread and named in the journal, why included; smaller ones, and baseline ones of any size
// within the general bound, are shown.
TEST(CampaignPicturesTest, shouldSkipAProgressiveJpegTooLargeToDecodeWithinTheBound)
{
    PictureFolder folder;
    folder.write(QStringLiteral("1.jpg"), jpeg(picture(31), true));
    folder.write(QStringLiteral("2.jpg"), claimingSize(jpeg(picture(32), true), 5000, 4000)); // 20 megapixels
    // Same claimed size as 2.jpg but baseline, so the coding alone decides that this one is shown
    // and the other skipped.
    folder.write(QStringLiteral("3.jpg"), claimingSize(jpeg(picture(33), false), 5000, 4000));
    // Makes sure the altered header is really read as 5000 x 4000; otherwise 2.jpg would be
    // skipped for some other reason.
    ASSERT_EQ(QImageReader(folder.file(QStringLiteral("2.jpg"))).size(), QSize(5000, 4000));
    const LogCapture log;
    Show show(folder.path());
    show.pictures.setScreenSize(QSize(400, 300));

    EXPECT_EQ(show.start(), QStringLiteral("1.jpg"));
    EXPECT_EQ(show.advance(), QStringLiteral("3.jpg"));
    EXPECT_EQ(show.advance(), QStringLiteral("1.jpg"));
    EXPECT_EQ(log.count(folder.file(QStringLiteral("2.jpg"))), 1) << log.text().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("aşamalı (progressive) JPEG")), 1) << log.text().toStdString();
}

TEST(CampaignPicturesTest, shouldKeepNoMorePicturesThanTheBudgetHolds)
{
    PictureFolder folder;
    for (const char* name : {"1.png", "2.png", "3.png", "4.png"})
        folder.write(QString::fromUtf8(name), encoded(picture(100, 100), "PNG"));
    const qint64 one = QImage(100, 100, QImage::Format_RGB32).sizeInBytes();
    Show show(folder.path());
    show.pictures.setScreenSize(QSize(100, 100));
    // At 4 bytes a pixel one picture takes 40000 bytes and the budget is 100000: two fit with
    // 80000, a third would make 120000.
    show.pictures.setCacheBudget(one * 5 / 2);

    EXPECT_EQ(show.start(), QStringLiteral("1.png"));
    // The budget arithmetic holds only if a decoded picture takes exactly this many bytes, so the
    // test stops here if it does not.
    ASSERT_EQ(show.images[0].sizeInBytes(), one);
    // With the start this makes twelve entries, three rounds of four; indexes 8 to 11 are the
    // third round.
    for (int i = 0; i < 11; ++i) {
        show.advance();
        EXPECT_LE(show.pictures.cachedBytes(), one * 5 / 2);
    }
    // Going round, the first two stay kept and the others are read each time they come.
    EXPECT_EQ(show.shown.mid(8, 4), (QStringList{"1.png", "2.png", "3.png", "4.png"}));
    // A full cache turns the newcomer away instead of dropping an older picture. Dropping the
    // least recently used one would lose each picture just before its turn came again, and all
    // four would be read every round.
    EXPECT_EQ(show.images[8].cacheKey(), show.images[0].cacheKey());
    EXPECT_EQ(show.images[9].cacheKey(), show.images[1].cacheKey());
    EXPECT_NE(show.images[10].cacheKey(), show.images[2].cacheKey());
    EXPECT_NE(show.images[11].cacheKey(), show.images[3].cacheKey());
    EXPECT_EQ(show.pictures.cachedBytes(), 2 * one);

    // A budget smaller than one picture keeps none, and the pictures still show.
    show.pictures.setCacheBudget(one - 1);
    // Lowering the budget takes effect at once, before any further step.
    EXPECT_EQ(show.pictures.cachedBytes(), 0);
    EXPECT_EQ(show.advance(), QStringLiteral("1.png"));
    EXPECT_EQ(show.pictures.cachedBytes(), 0);
}

} // namespace
