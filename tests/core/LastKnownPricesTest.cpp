// SPDX-License-Identifier: MIT
// The store of last known prices on a clock the test turns: how long a reading stands, the bound and what
// goes first, the file across a restart, a damaged file, and a later answer of the server over a reading.
#include "core/LastKnownPrices.h"
#include "core/LastKnownSettings.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>

namespace {

using sorvelin::LastKnownPrices;
using sorvelin::ProductRecord;
using namespace std::chrono_literals;

// Exercises the store of last prices against a clock that moves only when a test moves it and a
// file in a temporary directory. Tests feed it through answered(), where a record replaces the
// reading and nullopt removes it, and look at it through find(). Opening another store on the same
// path stands for a restart, so what it finds must first have been written, by writeNow(), the
// timer or the end of the earlier store. The last two tests need no store: they check the line
// shown with a price and the reading of the settings.
ProductRecord readRecord(const QString& name, double price)
{
    ProductRecord r;
    r.name = name;
    r.cardUnit = QStringLiteral("ADET");
    r.currency = 1;
    // The second price is one less than the first, so 10 gives 10, 9, 0, 0, 0, 0 and swapped
    // columns would not compare equal.
    r.prices = {price, price - 1, 0, 0, 0, 0};
    return r;
}

// Six names and six flags, one for each price of a record. The flags are mixed, so that losing or
// inverting them in the file would show.
TFiyatBasGos stationHeadings()
{
    TFiyatBasGos h;
    h.Baslik = {QStringLiteral("Satış"), QStringLiteral("Toptan"), QStringLiteral("F2"),
                QStringLiteral("F3"),    QStringLiteral("F4"),     QStringLiteral("F5")};
    h.Goster = {true, true, false, false, false, false};
    return h;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty directory and the
// same time. Stores hold a clock that refers to the fixture and must not outlive it.
class LastKnownPricesTest : public ::testing::Test {
protected:
    std::unique_ptr<LastKnownPrices> open(LastKnownPrices::Limits limits = {}, std::chrono::hours keep = 24h)
    {
        // The clock reads the member whenever the store asks, so moving it takes effect in stores
        // that are already open.
        return std::make_unique<LastKnownPrices>(path(), keep, [this] { return now; }, limits);
    }
    QString path() const { return dir.filePath(sorvelin::kLastKnownFileName); }
    // A file that cannot be opened reads as empty. A check that some text is absent therefore
    // means something only after a successful write.
    QByteArray file() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns void because the ASSERT macros leave the function with a plain return. Truncating
    // matters when the new bytes are fewer than the old ones.
    void writeFile(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Moves the store's clock only. No real time passes and no timer fires through this.
    void later(std::chrono::milliseconds by) { now = now.addMSecs(by.count()); }

    QTemporaryDir dir;
    // The odd 250 milliseconds make a file that keeps whole seconds fail the comparison after a
    // restart.
    QDateTime now{QDate(2025, 3, 12), QTime(11, 32, 5, 250), Qt::UTC};
};

// A reading stands while its age is under 24 hours: one millisecond less is shown, exactly 24
// hours is not. A reading ahead of the clock is tolerated at 59 seconds and refused at 61.
TEST_F(LastKnownPricesTest, shouldShowAReadingUpToButNotAtItsHoursNorOneFromTheFuture)
{
    const QDateTime start = now;
    const struct {
        const char* what;
        std::chrono::milliseconds after;
        bool shown;
    } rows[] = {
        {"at once", 0ms, true},
        {"a moment before the hours end", 24h - 1ms, true},
        {"when they end", 24h, false},
        {"after them", 25h, false},
        {"the clock set back a little", -59s, true},
        {"the clock set back further than it may drift", -61s, false},
    };
    auto store = open();
    store->answered(QStringLiteral("869"), readRecord(QStringLiteral("Çay"), 10));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row counts from the start, not from the row before. The rows with the clock set
        // back come after the expired ones, so find() must hide an expired reading without
        // removing it.
        now = start.addMSecs(r.after.count());
        const auto entry = store->find(QStringLiteral("869"));
        // Fatal, because the lines below dereference the entry.
        ASSERT_EQ(entry.has_value(), r.shown);
        if (r.shown) {
            EXPECT_EQ(entry->readAt, start);
            EXPECT_EQ(entry->record.name, QStringLiteral("Çay"));
        }
    }
    // An expired reading leaves the file at the next write.
    now = start.addMSecs(std::chrono::milliseconds(24h).count());
    store->answered(QStringLiteral("870"), readRecord(QStringLiteral("Şeker"), 20));
    ASSERT_TRUE(store->writeNow());
    EXPECT_EQ(store->size(), 1);
    EXPECT_FALSE(file().contains("Çay"));
}

TEST_F(LastKnownPricesTest, shouldReplaceAReadingWithALaterAnswerAndForgetOneTheServerNoLongerKnows)
{
    auto store = open();
    store->answered(QStringLiteral("869"), readRecord(QStringLiteral("Çay"), 10));
    later(1h);
    store->answered(QStringLiteral("869"), readRecord(QStringLiteral("Çay"), 12.5));
    ASSERT_TRUE(store->find(QStringLiteral("869")));
    EXPECT_EQ(store->find(QStringLiteral("869"))->record.prices[0], 12.5);
    EXPECT_EQ(store->find(QStringLiteral("869"))->readAt, now) << "read anew";

    // An empty answer means the server does not know the code, and it must remove the reading
    // though that is only an hour old or less.
    store->answered(QStringLiteral("869"), std::nullopt);
    EXPECT_FALSE(store->find(QStringLiteral("869")));
    // Forgetting a code that was never held must change nothing.
    store->answered(QStringLiteral("YOK"), std::nullopt);
    EXPECT_EQ(store->size(), 0);
    ASSERT_TRUE(store->writeNow());
    EXPECT_FALSE(open()->find(QStringLiteral("869"))) << "gone from the file too";
}

TEST_F(LastKnownPricesTest, shouldKeepItsBoundsLettingTheOldestReadingGoFirst)
{
    // At most three products: the fourth pushes out the one read longest ago, and reading one again
    // makes it new.
    auto store = open({3, 2 * 1024 * 1024});
    for (const char* code : {"A", "B", "C"}) {
        store->answered(QLatin1String(code), readRecord(QLatin1String(code), 1));
        later(1min);
    }
    // A, B and C were read at minutes 0, 1 and 2. Reading A again at minute 3 leaves B as the
    // oldest when D comes at minute 4.
    store->answered(QStringLiteral("A"), readRecord(QStringLiteral("A"), 2));
    later(1min);
    store->answered(QStringLiteral("D"), readRecord(QStringLiteral("D"), 1));
    EXPECT_EQ(store->size(), 3);
    EXPECT_FALSE(store->find(QStringLiteral("B"))) << "the oldest reading";
    for (const char* code : {"A", "C", "D"})
        EXPECT_TRUE(store->find(QLatin1String(code))) << code;

    // Readings of one moment (D, E, F) go in the order they came.
    store->answered(QStringLiteral("E"), readRecord(QStringLiteral("E"), 1));
    store->answered(QStringLiteral("F"), readRecord(QStringLiteral("F"), 1));
    // The clock has stood still since D. E pushed out C (minute 2) and F pushed out A (minute 3),
    // which leaves D, E and F with equal times, so only the order of arrival can pick D.
    store->answered(QStringLiteral("G"), readRecord(QStringLiteral("G"), 1));
    for (const char* code : {"A", "C", "D"})
        EXPECT_FALSE(store->find(QLatin1String(code))) << code;
    for (const char* code : {"E", "F", "G"})
        EXPECT_TRUE(store->find(QLatin1String(code))) << code;

    // A bound on the file's size: it is never passed, by the file as written either.
    const qint64 bytes = 4096;
    // The new store is built before the assignment destroys the old one. Nothing has been written
    // yet, so it starts empty instead of loading E, F and G.
    store = open({2000, bytes});
    for (int i = 0; i < 100; ++i) {
        store->answered(QString::number(i), readRecord(QStringLiteral("Ürün %1 ").arg(i).repeated(4), i + 1));
        later(1s);
    }
    EXPECT_LE(store->fileSize(), bytes);
    // Guards the other side of the bound: a store that threw away far more than needed would pass
    // the size check alone.
    EXPECT_GT(store->size(), 5);
    EXPECT_TRUE(store->find(QStringLiteral("99")));
    EXPECT_FALSE(store->find(QStringLiteral("0")));
    ASSERT_TRUE(store->writeNow());
    // fileSize() has to match the real file to the byte, since the bound is kept by that figure
    // before anything is written.
    EXPECT_EQ(QFileInfo(path()).size(), store->fileSize());

    // A record that alone would not fit is not kept, and takes nothing else with it.
    const qsizetype before = store->size();
    // The name alone is 4096 characters, the whole bound, so the record cannot fit even in an
    // otherwise empty store.
    store->answered(QStringLiteral("huge"), readRecord(QString(int(bytes), u'x'), 1));
    EXPECT_FALSE(store->find(QStringLiteral("huge")));
    EXPECT_EQ(store->size(), before);
}

// What a restart reads is what the station read: every field of the record, the time to the millisecond,
// the headings, and nothing older than the hours.
TEST_F(LastKnownPricesTest, shouldReadWhatItWroteAfterARestart)
{
    // The quotation marks, the line break and the Turkish letters must all come back unchanged, so
    // the file has to escape or encode them.
    ProductRecord own = readRecord(QStringLiteral("Zeytinyağı \"Sızma\" 1 L\nikinci satır"), 189.9);
    own.barcodeType = QStringLiteral("Y");
    own.barcodeUnit = QStringLiteral("KOLİ");
    own.priceChoice = 6;
    // This sum is not the same double as 0.3. It survives only if prices are written with enough
    // digits to restore the exact value.
    own.barcodePrice = 0.1 + 0.2;
    // Far above 2 to the power 53, so passing it through a double on the way to the file or back
    // would change it.
    own.currency = std::numeric_limits<qint64>::max();
    own.prices = {189.9, 1e-3, 123456789.125, 0, 0.01, 5e15};
    ProductRecord old = readRecord(QStringLiteral("Eski"), 1);
    {
        // The inner scope ends the store without a call to writeNow(), so this also proves that
        // destroying it writes what is pending.
        auto store = open();
        store->setHeadings(stationHeadings());
        store->answered(QStringLiteral("old"), old);
        later(20h);
        store->answered(QStringLiteral("8690000000011"), own);
        store->answered(QStringLiteral("2800123"), readRecord(QStringLiteral("Domates"), 189.9));
    } // written as the station ends
    // The time at which the second and third products were read. Five hours later they are still
    // well within the 24.
    const QDateTime read = now;
    later(5h); // the first reading is 25 hours old now

    auto store = open();
    ASSERT_TRUE(store->headings());
    EXPECT_EQ(store->headings()->Baslik, stationHeadings().Baslik);
    EXPECT_EQ(store->headings()->Goster, stationHeadings().Goster);
    const auto entry = store->find(QStringLiteral("8690000000011"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->record, own);
    EXPECT_EQ(entry->readAt, read);
    // QDateTime compares moments whatever their time zone, so the equality above would not notice
    // a local time.
    EXPECT_EQ(entry->readAt.timeSpec(), Qt::UTC);
    EXPECT_TRUE(store->find(QStringLiteral("2800123")));
    EXPECT_FALSE(store->find(QStringLiteral("old")));
    EXPECT_EQ(store->size(), 2) << "the expired reading was dropped on reading the file";
}

TEST_F(LastKnownPricesTest, shouldDropADamagedFileWithOneJournalLineAndGoOnEmpty)
{
    {
        auto store = open();
        store->setHeadings(stationHeadings());
        store->answered(QStringLiteral("869"), readRecord(QStringLiteral("Çay"), 1234.5));
    }
    const QByteArray good = file();
    // Makes sure the replacement below finds its text. Otherwise the altered copy would equal the
    // good file and be accepted.
    ASSERT_TRUE(good.contains("1234.5"));
    QByteArray otherPrice = good;
    // One digit changes while length and syntax stay the same, so only a check over the content
    // can reveal it.
    otherPrice.replace("1234.5", "1284.5");
    const QByteArray firstLine = good.left(good.indexOf('\n') + 1);
    const struct {
        const char* what;
        QByteArray bytes;
    } damaged[] = {
        {"a price changed", otherPrice},
        {"cut short", good.left(good.size() - 10)},
        {"the first line alone", firstLine},
        {"not the station's", QByteArray("{\"bicim\":\"baska\",\"surum\":1}\n{}\n")},
        {"garbage", QByteArray("\x00\xff\x12garbage", 10)},
        {"empty", QByteArray()},
        {"far too large", QByteArray(3 * 1024 * 1024, ' ')},
    };
    // Each kind of damage gets the same treatment: no readings, no headings and a single warning,
    // with nothing salvaged from the part that might still be readable.
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        writeFile(d.bytes);
        // Has to exist before the store is opened, because the file is read and the warning given
        // during construction.
        sorvelin::test::LogCapture log(QtWarningMsg);
        auto store = open();
        EXPECT_EQ(store->size(), 0);
        EXPECT_FALSE(store->headings());
        EXPECT_EQ(log.lines().size(), 1) << log.text().toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Son bilinen fiyatlar dosyası kullanılmıyor: ") + path()), 1);

        // It goes on: a new reading replaces the file with a sound one.
        store->answered(QStringLiteral("870"), readRecord(QStringLiteral("Şeker"), 20));
        ASSERT_TRUE(store->writeNow());
        // Ends the first store before the file is read back, so that two stores are not at work on
        // it at once.
        store.reset();
        EXPECT_TRUE(open()->find(QStringLiteral("870")));
        // Still the one line from the start: neither the write nor the reopening may add a
        // warning.
        EXPECT_TRUE(log.lines().size() == 1) << log.text().toStdString();
    }
}

TEST_F(LastKnownPricesTest, shouldSayOnceWhenTheFileCannotBeWrittenAndGoOn)
{
    sorvelin::test::LogCapture log(QtWarningMsg);
    // Built directly because open() uses a path whose directory exists. Here the parent directory
    // is absent, which makes each write fail.
    LastKnownPrices store(dir.filePath(QStringLiteral("yok/") + sorvelin::kLastKnownFileName), 24h,
                          [this] { return now; });
    store.answered(QStringLiteral("869"), readRecord(QStringLiteral("Çay"), 1));
    EXPECT_FALSE(store.writeNow());
    // The second failure returns false again but adds no journal line, so a lasting fault does not
    // fill the journal.
    EXPECT_FALSE(store.writeNow());
    EXPECT_EQ(log.count(QStringLiteral("Son bilinen fiyatlar yazılamadı")), 1) << log.text().toStdString();
    EXPECT_TRUE(store.find(QStringLiteral("869"))) << "kept in memory all the same";

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("yok")));
    // No new answer came in between: the failed change is still held, and the next attempt
    // succeeds once the directory is there.
    EXPECT_TRUE(store.writeNow());
}

TEST_F(LastKnownPricesTest, shouldWriteAChangeAfterAMomentNotAtOnce)
{
    auto store = open();
    // Opening a store schedules nothing; the timer starts with the first change.
    EXPECT_FALSE(store->writeTimer().isActive());
    store->answered(QStringLiteral("869"), readRecord(QStringLiteral("Çay"), 1));
    EXPECT_TRUE(store->writeTimer().isActive());
    EXPECT_EQ(store->writeTimer().interval(), int(LastKnownPrices::kWriteDelay.count()));
    EXPECT_FALSE(QFile::exists(path()));
    // Shortens the wait for the test. Setting the interval of a running QTimer restarts it with
    // the new value.
    store->writeTimer().setInterval(1);
    // Waiting runs the event loop, which the timer needs to fire. Each poll opens a separate
    // store, so the reading is seen through the file and not in the first store's memory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return open()->find(QStringLiteral("869")).has_value(); }));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(path()) & others) << "readable by the station's user alone";
}

// What counts is the calendar day, not the age: 23:59 of the day before is only 18 hours and one
// minute back, yet it gets its date. Seconds are cut, not rounded, so 14:32:59 shows as 14:32.
TEST(LastKnownLineTest, shouldGiveTheTimeOfATodaysReadingAndTheDateOfAnOlderOne)
{
    const QDateTime now(QDate(2025, 3, 12), QTime(18, 0));
    const struct {
        QDateTime readAt;
        QString line;
    } rows[] = {
        {QDateTime(QDate(2025, 3, 12), QTime(14, 32, 59)), QStringLiteral("Son bilinen fiyat · 14:32")},
        {QDateTime(QDate(2025, 3, 12), QTime(0, 0)), QStringLiteral("Son bilinen fiyat · 00:00")},
        {QDateTime(QDate(2025, 3, 11), QTime(23, 59)), QStringLiteral("Son bilinen fiyat · 11.03.2025 23:59")},
        {QDateTime(QDate(2024, 12, 31), QTime(9, 5)), QStringLiteral("Son bilinen fiyat · 31.12.2024 09:05")},
    };
    for (const auto& r : rows) {
        // Kept in UTC, shown in local time.
        EXPECT_EQ(sorvelin::LastKnownLine(r.readAt.toUTC(), now), r.line);
    }
}

// Numbers outside 1 to 168 go to the nearer end, so 0 becomes 1 and 169 becomes 168, even one too
// large for 32 bits. Text that is not a whole number falls back to 24. Both report a problem,
// while an empty value gives 24 silently. The hours are read even with the flag off.
TEST(LastKnownSettingsTest, shouldReadTheFlagAndClampTheHoursOrSayWhy)
{
    const struct {
        const char* flag;
        const char* hours;
        bool on;
        int taken;
        bool problem;
    } rows[] = {
        {"", "", false, 24, false},     {"E", "", true, 24, false},    {"e", " 48 ", true, 48, false},
        {"1", "1", true, 1, false},     {"H", "168", false, 168, false}, {"E", "0", true, 1, true},
        {"E", "-5", true, 1, true},     {"E", "169", true, 168, true},  {"E", "99999999999", true, 168, true},
        {"E", "abc", true, 24, true},   {"E", "12h", true, 24, true},   {"E", "1.5", true, 24, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.flag) + "/" + r.hours);
        const QHash<QString, QString> values = {{QStringLiteral("cevrimdisi"), QLatin1String(r.flag)},
                                                {QStringLiteral("cevrimdisisure"), QLatin1String(r.hours)}};
        const auto s = sorvelin::LastKnownSettingsFrom([&](const QString& key) { return values.value(key); });
        EXPECT_EQ(s.on, r.on);
        EXPECT_EQ(s.hours, r.taken);
        EXPECT_EQ(!s.problem.isEmpty(), r.problem) << s.problem.toStdString();
        if (r.problem) {
            // The message must name the hours actually in use, the corrected number and not the
            // one written.
            EXPECT_TRUE(s.problem.contains(QStringLiteral("%1 saat kullanılıyor").arg(r.taken)));
        }
    }
}

} // namespace
