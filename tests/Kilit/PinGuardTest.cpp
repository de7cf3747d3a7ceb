// SPDX-License-Identifier: MIT
// The lock-out's arithmetic on a clock the test turns by hand, and its state file across restarts.
#include "Kilit/PinGuard.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using sorvelin::kilit::PinGuard;

namespace {

class PinGuardTest : public ::testing::Test {
protected:
    qint64 now = 5'000'000;
    PinGuard guard{[this] { return now; }};

    void wrongTries(int count)
    {
        for (int i = 0; i < count; ++i)
            guard.recordWrongTry();
    }
};

TEST_F(PinGuardTest, shouldLockForThirtySecondsOnTheThirdWrongTry)
{
    wrongTries(2);
    EXPECT_FALSE(guard.locked());
    EXPECT_EQ(guard.triesLeft(), 1);

    guard.recordWrongTry();
    EXPECT_EQ(guard.lockedForMs(), 30'000);
    EXPECT_EQ(guard.triesLeft(), 0);

    now += 29'999;
    EXPECT_EQ(guard.lockedForMs(), 1);
    now += 1;
    EXPECT_FALSE(guard.locked());
    EXPECT_EQ(guard.triesLeft(), 3);
}

TEST_F(PinGuardTest, shouldNotLengthenTheLockOutByTriesDuringIt)
{
    wrongTries(3);
    now += 10'000;
    wrongTries(5);
    EXPECT_EQ(guard.lockedForMs(), 20'000);
}

TEST_F(PinGuardTest, shouldGiveThreeNewTriesOnlyAfterTheLockOutHasRunOut)
{
    wrongTries(3);
    now += 30'000;
    wrongTries(2);
    EXPECT_FALSE(guard.locked());
    guard.recordWrongTry();
    EXPECT_EQ(guard.lockedForMs(), 30'000);
}

TEST_F(PinGuardTest, shouldForgetWrongTriesAfterARightOne)
{
    wrongTries(2);
    guard.recordRightTry();
    wrongTries(2);
    EXPECT_FALSE(guard.locked());
    EXPECT_EQ(guard.triesLeft(), 1);
}

TEST_F(PinGuardTest, shouldKeepTheLockOutWhenARightTryIsRecordedDuringIt)
{
    wrongTries(3);
    guard.recordRightTry();
    EXPECT_TRUE(guard.locked());
}

// Each guard made here is one start of the station: its own monotonic clock (which starts again with
// every boot), the shared wall clock, and the state file in a folder of the test's own.
class PinGuardRestartTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    qint64 steady = 77'000;
    qint64 wall = 1'765'000'000'000;

    QString file() const { return folder.filePath(sorvelin::kilit::kPinTriesFileName); }
    std::unique_ptr<PinGuard> restart()
    {
        steady += 123'456; // a new process, even a new boot
        return std::make_unique<PinGuard>(
            file(), [this] { return steady; }, [this] { return wall; });
    }
    void advance(qint64 ms)
    {
        steady += ms;
        wall += ms;
    }
    void writeFile(const QByteArray& bytes) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(PinGuardRestartTest, shouldKeepTheLockOutAndTheCountAcrossARestart)
{
    auto guard = restart();
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
    for (int i = 0; i < 3; ++i)
        guard->recordWrongTry();
    advance(12'000);

    guard = restart();
    EXPECT_EQ(guard->lockedForMs(), 18'000);
    EXPECT_EQ(guard->triesLeft(), 0);
    EXPECT_EQ(QFileInfo(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});

    advance(18'000);
    guard = restart();
    EXPECT_FALSE(guard->locked());
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);

    // Two wrong tries stay two; a right one forgets them, also for the next start.
    guard->recordWrongTry();
    guard->recordWrongTry();
    guard = restart();
    EXPECT_EQ(guard->triesLeft(), 1);
    guard->recordRightTry();
    guard = restart();
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
}

// A state folder where nothing can be written (a read-only or full disk; here a file in the folder's place,
// which stops root too): tries made now could not outlive a restart, so every start is locked out for the
// full time and the journal says why. Three wrong tries and a quick restart used to open the settings.
TEST_F(PinGuardRestartTest, shouldStartLockedOutWhenTheTriesCannotBeRecorded)
{
    QFile blocker(folder.filePath(QStringLiteral("durum")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + u'/' + sorvelin::kilit::kPinTriesFileName;
    const auto start = [&] {
        steady += 123'456;
        return std::make_unique<PinGuard>(unwritable, [this] { return steady; }, [this] { return wall; });
    };
    const sorvelin::test::LogCapture warnings(QtWarningMsg);
    auto guard = start();
    EXPECT_EQ(guard->lockedForMs(), PinGuard::kLockOutMs);
    const QStringList lines = warnings.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("kaydedilemediği için ayarlar 30 saniye kilitli")))
        << lines.first().toStdString();

    // Once the lock-out has run out the tries are counted in memory, as before.
    advance(PinGuard::kLockOutMs);
    EXPECT_EQ(guard->triesLeft(), PinGuard::kMaxWrongTries);
    for (int i = 0; i < PinGuard::kMaxWrongTries; ++i)
        guard->recordWrongTry();
    EXPECT_TRUE(guard->locked());
    advance(8'000);
    guard = start();
    EXPECT_EQ(guard->lockedForMs(), PinGuard::kLockOutMs) << "a restart buys no tries";

    // A folder that can be written to again: no lock-out of its own.
    guard = restart();
    EXPECT_FALSE(guard->locked());
    EXPECT_TRUE(QFileInfo::exists(file()));
}

// What lies at the state file's place when the station starts, and what the guard makes of it.
// "{end}" stands for the wall clock plus endMs.
struct StateCase {
    const char* name;
    QByteArray content;
    qint64 endMs;
    qint64 lockedMs;
    int triesLeft;
};
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class PinGuardStateFile : public PinGuardRestartTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PinGuardStateFile, shouldReadItSafely)
{
    const StateCase& c = GetParam();
    QByteArray content = c.content;
    content.replace("{end}", QByteArray::number(wall + c.endMs));
    if (content == "<folder>")
        ASSERT_TRUE(QDir(folder.path()).mkdir(sorvelin::kilit::kPinTriesFileName));
    else if (content != "<none>")
        writeFile(content);

    auto guard = restart();
    EXPECT_EQ(guard->lockedForMs(), c.lockedMs);
    EXPECT_EQ(guard->triesLeft(), c.triesLeft);
    // Never for good: once the lock-out is over, tries are taken again.
    advance(PinGuard::kLockOutMs);
    EXPECT_FALSE(guard->locked());
    EXPECT_GT(guard->triesLeft(), 0);
    // A folder in the file's place cannot be replaced: each start then costs one lock-out, no more.
    if (content != "<folder>") {
        guard = restart();
        EXPECT_FALSE(guard->locked());
    }
}

constexpr qint64 kFull = PinGuard::kLockOutMs;

INSTANTIATE_TEST_SUITE_P(
    PinGuard, PinGuardStateFile,
    ::testing::Values(
        StateCase{"missing", "<none>", 0, 0, 3},
        StateCase{"oneWrongTry", "yanlis=1\n", 0, 0, 2},
        StateCase{"lockedForTenSeconds", "yanlis=3\nkilitbitis={end}\n", 10'000, 10'000, 0},
        StateCase{"lockOutOver", "yanlis=3\nkilitbitis={end}\n", -1, 0, 3},
        // The wall clock set back a day, or an end planted far off: one lock-out from now at most.
        StateCase{"endTooFarOff", "yanlis=3\nkilitbitis={end}\n", 86'400'000, kFull, 0},
        StateCase{"empty", "", 0, kFull, 0},
        StateCase{"garbage", "\x89PNG\r\n\x1a\n", 0, kFull, 0},
        StateCase{"countTooHigh", "yanlis=9\n", 0, kFull, 0},
        StateCase{"countNegative", "yanlis=-1\n", 0, kFull, 0},
        StateCase{"lockedWithoutEnd", "yanlis=3\n", 0, kFull, 0},
        StateCase{"endWithoutLock", "yanlis=1\nkilitbitis={end}\n", 10'000, kFull, 0},
        StateCase{"unknownKey", "yanlis=0\nbaska=1\n", 0, kFull, 0},
        StateCase{"cutShort", "yanlis=3\nkilitbit", 0, kFull, 0},
        StateCase{"huge", QByteArray(1 << 20, '0'), 0, kFull, 0},
        StateCase{"aFolder", "<folder>", 0, kFull, 0}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
