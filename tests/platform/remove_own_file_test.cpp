// Pruning deletes by name what it listed as the user's own copy: only that may go, whatever stands
// under the name by then.

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "test_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using testing_support::TemporaryFolder;
using testing_support::WriteFile;

TEST(RemoveOwnFile, DeletesAPlainFileOfTheUsers) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE-2026.GBK", "copy");
    EXPECT_TRUE(platform::RemoveOwnFile(folder / "BASE-2026.GBK"));
    EXPECT_FALSE(platform::PathExists(folder / "BASE-2026.GBK"));
    EXPECT_FALSE(platform::RemoveOwnFile(folder / "BASE-2026.GBK"));
}

TEST(RemoveOwnFile, LeavesAFolderUnderTheName) {
    TemporaryFolder folder;
    testing_support::MakeFolders(folder / "BASE-2026.GBK");
    EXPECT_FALSE(platform::RemoveOwnFile(folder / "BASE-2026.GBK"));
    EXPECT_TRUE(platform::DirectoryExists(folder / "BASE-2026.GBK"));
}

#ifndef _WIN32
// Symbolic links and other users cannot be made under Wine.
TEST(RemoveOwnFile, LeavesALinkAndWhatItPointsAt) {
    TemporaryFolder folder;
    WriteFile(folder / "kept.GBK", "theirs");
    ASSERT_EQ(::symlink("kept.GBK", (folder / "BASE-2026.GBK").c_str()), 0);
    EXPECT_FALSE(platform::RemoveOwnFile(folder / "BASE-2026.GBK"));
    EXPECT_TRUE(platform::PathExists(folder / "BASE-2026.GBK"));
    EXPECT_EQ(testing_support::ReadFile(folder / "kept.GBK"), "theirs");
}

TEST(RemoveOwnFile, LeavesAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
    TemporaryFolder folder;
    WriteFile(folder / "BASE-2026.GBK", "theirs");
    ASSERT_EQ(::chown((folder / "BASE-2026.GBK").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::RemoveOwnFile(folder / "BASE-2026.GBK"));
    EXPECT_EQ(testing_support::ReadFile(folder / "BASE-2026.GBK"), "theirs");
}
#endif

}  // namespace
