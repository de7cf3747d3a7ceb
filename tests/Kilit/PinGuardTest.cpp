// SPDX-License-Identifier: MIT
// The lock-out's arithmetic on a clock the test turns by hand.
#include "Kilit/PinGuard.h"

#include <gtest/gtest.h>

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

} // namespace
