// SPDX-License-Identifier: MIT
// The descriptor owner: each descriptor closed exactly once, by whoever holds it last.
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using sorvelin::UniqueFd;

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// Both ends of a pipe, each in an owner; the raw numbers are kept to look at after the owners go.
class UniqueFdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    void TearDown() override
    {
        // Whatever a case left open on purpose (release()).
        for (int fd : {readEnd, writeEnd})
            if (isOpen(fd))
                ::close(fd);
    }
    int readEnd = -1;
    int writeEnd = -1;
};

TEST_F(UniqueFdTest, shouldCloseWhenItGoes)
{
    {
        const UniqueFd owner(readEnd);
        EXPECT_TRUE(owner.valid());
        EXPECT_TRUE(isOpen(readEnd));
    }
    EXPECT_FALSE(isOpen(readEnd));
}

TEST_F(UniqueFdTest, shouldLeaveTheMovedDescriptorOpenWhenTheMovedFromOwnerGoes)
{
    UniqueFd target;
    {
        UniqueFd source(readEnd);
        target = std::move(source);
        EXPECT_FALSE(source.valid()); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    }
    EXPECT_TRUE(isOpen(readEnd));
    EXPECT_EQ(target.get(), readEnd);

    UniqueFd constructed(std::move(target));
    EXPECT_FALSE(target.valid()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(constructed.get(), readEnd);
}

TEST_F(UniqueFdTest, shouldCloseWhatItHeldWhenGivenAnother)
{
    UniqueFd owner(readEnd);
    owner = UniqueFd(writeEnd);
    EXPECT_FALSE(isOpen(readEnd));
    EXPECT_TRUE(isOpen(writeEnd));
    owner.reset();
    EXPECT_FALSE(isOpen(writeEnd));
}

TEST_F(UniqueFdTest, shouldReportTheCloseAndHoldNothingAfter)
{
    UniqueFd owner(writeEnd);
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(owner.valid());
    EXPECT_FALSE(isOpen(writeEnd));
    EXPECT_EQ(owner.close(), 0) << "nothing held, nothing to close";
}

TEST_F(UniqueFdTest, shouldLeaveAReleasedDescriptorOpen)
{
    int released = -1;
    {
        UniqueFd owner(readEnd);
        released = owner.release();
    }
    EXPECT_EQ(released, readEnd);
    EXPECT_TRUE(isOpen(readEnd));
}

TEST(UniqueFd, shouldHoldNothingAfterAFailedOpen)
{
    errno = 0;
    const UniqueFd owner(::open("/nonexistent/file", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.get(), -1);
    EXPECT_EQ(errno, ENOENT) << "the owner leaves errno for the caller to read";
}

} // namespace
