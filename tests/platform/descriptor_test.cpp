/*
 * Tests the owning wrapper around a POSIX descriptor: moving hands the number on and leaves the
 * source empty, the last owner closes it once, a second Close does nothing, and closing drops an
 * flock lock taken through it.
 */
#include "platform/posix/descriptor.h"

#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// F_GETFD fails on a number no open descriptor holds, so this tells whether fd is still open.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, ClosesOnceWhereverItWasMoved) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        platform::posix::Descriptor first(fd);
        platform::posix::Descriptor second(std::move(first));
        EXPECT_FALSE(first.Valid());
        platform::posix::Descriptor third;
        third = std::move(second);
        EXPECT_EQ(third.Get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    // Only third still owned the number when the block ended, so it is closed now.
    EXPECT_FALSE(IsOpen(fd));
}

TEST(Descriptor, CloseReportsAndClosesOnlyOnce) {
    platform::posix::Descriptor file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int fd = file.Get();
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(IsOpen(fd));
    // A descriptor opened meanwhile may take the same number: a second close must not reach it.
    platform::posix::Descriptor other(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_TRUE(IsOpen(other.Get()));
}

TEST(Descriptor, ClosingReleasesItsLock) {
    testing_support::TemporaryFolder folder;
    const std::string path = folder / "lock";
    platform::posix::Descriptor holder(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX | LOCK_NB), 0);
    platform::posix::Descriptor other(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_NE(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
    // Assigning an empty wrapper closes the old descriptor, and with it the lock that other then
    // takes.
    holder = platform::posix::Descriptor();
    EXPECT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
}

}  // namespace
