#include "platform/run_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "other_user.h"
#include "test_support.h"

using platform::RunLock;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

TEST(RunLock, OneHolderPerSettingsFileAndTheLinkLeadsToTheSameLock) {
    TemporaryFolder folder;
    WriteFile(folder / "config.ini", "[Settings]\n");
    ASSERT_EQ(::symlink((folder / "config.ini").c_str(), (folder / "linked.ini").c_str()), 0);
    WriteFile(folder / "other.ini", "[Settings]\n");
    auto held = RunLock::TryAcquire(folder / "config.ini");
    ASSERT_TRUE(held);
    EXPECT_FALSE(RunLock::TryAcquire(folder / "config.ini"));
    EXPECT_FALSE(RunLock::TryAcquire(folder / "linked.ini"));
    EXPECT_TRUE(RunLock::TryAcquire(folder / "other.ini"));
    held.reset();
    EXPECT_TRUE(RunLock::TryAcquire(folder / "linked.ini"));
}

TEST(RunLock, SettingsNotYetAFileLockTheSameWhateverTheSession) {
    TemporaryFolder folder;
    std::string settings = folder / "missing/config.ini";
    std::unique_ptr<RunLock> held;
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.Path());
        held = RunLock::TryAcquire(settings);
    }
    ASSERT_TRUE(held);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(RunLock::TryAcquire(settings));
}

TEST(RunLock, ServiceUserAndAdministratorShareIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);  // a folder only root writes, as /etc/fabrano
    WriteFile(folder / "config.ini", "[Settings]\n");
    ::chmod((folder / "config.ini").c_str(), 0644);
    auto answer = [&] {
        return platform_testing::AsOtherUser([&] { return RunLock::TryAcquire(folder / "config.ini") ? "free" : "held"; });
    };
    // The service user alone, before the administrator ever ran: it locks the settings file itself.
    EXPECT_EQ(answer(), "free");
    {
        auto administrator = RunLock::TryAcquire(folder / "config.ini");
        ASSERT_TRUE(administrator);
        EXPECT_EQ(answer(), "held");
    }
    EXPECT_EQ(answer(), "free");
}

}  // namespace
