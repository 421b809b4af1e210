/*
 * Tests of RunLock::TryAcquire, which returns a lock for a settings file, a null pointer while
 * another holder has it, and throws with a Portuguese failure text when the lock file beside the
 * settings is not the user's alone. The lock lasts as long as the returned object, so it is
 * released by resetting or destroying that object. Tests that need another user run only as root
 * and act as uid 65534 through AsOtherUser and HolderProcess. Where the lock cannot go beside the
 * settings, it is made elsewhere, so the tests point TMPDIR, HOME and XDG_STATE_HOME at folders of
 * their own.
 */
#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "other_user.h"
#include "platform/files.h"
#include "test_support.h"
#include "texts/failure_text.h"

using platform::RunLock;
using testing_support::MakeFolders;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// The link resolves to config.ini, so both names meet one lock and are refused while it is held.
// other.ini gets its own lock, a temporary that is released at the end of its statement.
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
    // Destroying the RunLock frees it; the link's attempt then succeeds, which shows that the
    // refusals came from the one shared lock.
    held.reset();
    EXPECT_TRUE(RunLock::TryAcquire(folder / "linked.ini"));
}

// Taken while XDG_RUNTIME_DIR points at the test folder, the lock for a settings path whose folder
// does not exist yet must still block an attempt made after the variable is unset. Its place
// therefore cannot depend on that variable.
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

// A settings folder other users may write in and reach, as a shared folder.
std::string SharedSettings(const TemporaryFolder& folder) {
    ::chmod(folder.Path().c_str(), 0755);
    // Mode 01777 (world-writable, sticky) lets another user create names beside config.ini, and
    // 0755 on the test folder lets that user reach it; config.ini itself stays 0644.
    MakeFolders(folder / "shared");
    ::chmod((folder / "shared").c_str(), 01777);
    WriteFile(folder / "shared/config.ini", "[Settings]\n");
    ::chmod((folder / "shared/config.ini").c_str(), 0644);
    return folder / "shared/config.ini";
}

// What TryAcquire threw; "" when it gave a lock or nothing.
std::string RefusalOf(const std::string& settings) {
    // Any lock returned is a temporary destroyed at once, so a successful call holds nothing and
    // the function can be called again on the same settings.
    try {
        RunLock::TryAcquire(settings);
    } catch (const std::exception& error) {
        return texts::FailureText(error);
    }
    return "";
}

// One way of putting something at the lock file's name before the run, and the reason the refusal
// must give after the lock's path.
struct PlantedLock {
    const char* name;
    void (*plant)(const TemporaryFolder& folder, const std::string& lock);
    const char* why;
};
void PrintTo(const PlantedLock& c, std::ostream* out) { *out << c.name; }

class LockFileNotTheUsersAlone : public ::testing::TestWithParam<PlantedLock> {};

// The refusal must carry both the general sentence naming the settings file and, after the lock's
// path, the reason that fits what was planted.
TEST_P(LockFileNotTheUsersAlone, IsRefusedNamingIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    const std::string settings = SharedSettings(folder);
    const std::string lock = folder / "shared/.config.ini.lock";
    GetParam().plant(folder, lock);
    const std::string refusal = RefusalOf(settings);
    EXPECT_NE(refusal.find("Não foi possível criar a trava de execução de " + settings), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(lock + " " + GetParam().why), std::string::npos) << refusal;
}

// The other user's file is written as uid 65534, which the expected reason names; the symlink
// points at a file elsewhere; the hard link gives that file a second name, so it has two links.
INSTANTIATE_TEST_SUITE_P(Cases, LockFileNotTheUsersAlone,
                         ::testing::Values(PlantedLock{"AnotherUsersFile",
                                                       [](const TemporaryFolder&, const std::string& lock) {
                                                           platform_testing::AsOtherUser([&] {
                                                               WriteFile(lock, "");
                                                               ::chmod(lock.c_str(), 0644);
                                                               return "";
                                                           });
                                                       },
                                                       "é de outro usuário (uid 65534)"},
                                           PlantedLock{"ALink",
                                                       [](const TemporaryFolder& folder, const std::string& lock) {
                                                           WriteFile(folder / "elsewhere", "");
                                                           ::symlink((folder / "elsewhere").c_str(), lock.c_str());
                                                       },
                                                       "é um link"},
                                           PlantedLock{"ASecondNameOfAnotherFile",
                                                       [](const TemporaryFolder& folder, const std::string& lock) {
                                                           WriteFile(folder / "elsewhere", "");
                                                           ::link((folder / "elsewhere").c_str(), lock.c_str());
                                                       },
                                                       "tem mais de um nome"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The probe's stop: another user holding the lock file it made first must not pass for a run.
TEST(RunLock, AnotherUserHoldingItsLockFileIsAnErrorNotARunInProgress) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    const std::string settings = SharedSettings(folder);
    const std::string lock = folder / "shared/.config.ini.lock";
    // The other user creates the lock file first and holds it. Because the file is that user's,
    // TryAcquire must throw and name it rather than return null as it does for a run in progress.
    platform_testing::HolderProcess holder([&] { return ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); });
    ASSERT_TRUE(holder.Holding());
    EXPECT_NE(RefusalOf(settings).find(lock + " é de outro usuário"), std::string::npos) << RefusalOf(settings);
}

TEST(RunLock, AnOlderLockFileOpenToOthersIsReplacedWithAPrivateOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    const std::string settings = SharedSettings(folder);
    const std::string lock = folder / "shared/.config.ini.lock";
    WriteFile(lock, "");
    ::chmod(lock.c_str(), 0644);  // as the lock files of earlier versions
    // Another user opened it while it was open to all, and holds it.
    platform_testing::HolderProcess holder([&] { return ::open(lock.c_str(), O_RDONLY | O_CLOEXEC); });
    ASSERT_TRUE(holder.Holding());
    // The holder kept a descriptor from while the file was 0644, yet TryAcquire must succeed. The
    // lock at that name must end 0600 and closed to the other user, and a second attempt here is
    // refused.
    auto held = RunLock::TryAcquire(settings);
    ASSERT_TRUE(held);
    EXPECT_FALSE(RunLock::TryAcquire(settings));
    struct stat info {};
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(platform_testing::AsOtherUser([&] { return ::open(lock.c_str(), O_RDONLY) < 0 ? "refused" : "opened"; }),
              "refused");
}

// A folder only root writes, as /etc/fabrano: the service user locks a file of its own, so that
// no one who may read the settings can hold its runs by locking the settings file.
TEST(RunLock, AFolderThatTakesNoLockFileLocksAFileOfTheUsersOwn) {
    // The test folder and config.ini belong to root and the other user cannot write there, so that
    // user cannot make .config.ini.lock beside the settings; TMPDIR points at a world-writable
    // sticky folder.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    WriteFile(folder / "config.ini", "[Settings]\n");
    ::chmod((folder / "config.ini").c_str(), 0644);
    MakeFolders(folder / "tmp");
    ::chmod((folder / "tmp").c_str(), 01777);
    ScopedEnvironment temporary("TMPDIR", folder / "tmp");
    const std::string settings = folder / "config.ini";
    // A process keeps the settings file open read-only, as any reader of the settings may; the
    // other user's two attempts must still give one lock and one refusal.
    platform_testing::HolderProcess onTheSettings([&] { return ::open(settings.c_str(), O_RDONLY | O_CLOEXEC); });
    ASSERT_TRUE(onTheSettings.Holding());
    EXPECT_EQ(platform_testing::AsOtherUser([&] {
                  auto first = RunLock::TryAcquire(settings);
                  auto second = RunLock::TryAcquire(settings);
                  return std::string(first ? "held" : "refused") + (second ? ", held twice" : ", once");
              }),
              "held, once");
    EXPECT_FALSE(platform::PathExists(folder / ".config.ini.lock"));
}

// Another user who takes the temporary lock folder's name first stops nothing: the lock moves to
// the user's state folder.
TEST(RunLock, SettingsNotYetAFileLockDespiteASquattedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    MakeFolders(folder / "tmp");
    ::chmod((folder / "tmp").c_str(), 01777);
    MakeFolders(folder / "home");
    ScopedEnvironment temporary("TMPDIR", folder / "tmp");
    ScopedEnvironment home("HOME", folder / "home");
    ScopedEnvironment state("XDG_STATE_HOME", "");
    ::unsetenv("XDG_STATE_HOME");
    // The other user creates tmp/fabrano-<euid> first and makes it world-writable. The lock must
    // still work, made under HOME/.local/state/fabrano since XDG_STATE_HOME is unset, with exactly
    // one entry there.
    const std::string squatted = folder / ("tmp/fabrano-" + std::to_string(::geteuid()));
    platform_testing::AsOtherUser([&] { return ::mkdir(squatted.c_str(), 0777) == 0 ? "" : "not made"; });
    const std::string settings = folder / "missing/config.ini";
    auto held = RunLock::TryAcquire(settings);
    ASSERT_TRUE(held);
    EXPECT_FALSE(RunLock::TryAcquire(settings));
    EXPECT_EQ(testing_support::FolderNames(folder / "home/.local/state/fabrano").size(), 1u);
}

// Root running a service's settings (as an administrator's --run-now does) takes turns with the
// service on one lock that stays the service's, so the service can still open it afterwards.
TEST(RunLock, TheAdministratorAndTheServiceTakeTurnsOnTheServicesLock) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    MakeFolders(folder / "service");
    const std::string settings = folder / "service/config.ini";
    WriteFile(settings, "[Settings]\n");
    // Folder and settings belong to uid 65534, the service, and mode 0700 closes the folder to
    // others; root, as the administrator, still reaches them.
    ASSERT_EQ(::chown((folder / "service").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(settings.c_str(), 65534, 65534), 0);
    ::chmod((folder / "service").c_str(), 0700);
    auto service = [&] {
        return platform_testing::AsOtherUser([&] { return RunLock::TryAcquire(settings) ? "free" : "held"; });
    };
    {
        // While root holds the lock, the service running as 65534 is refused; once root's lock is
        // destroyed at the end of the block, the service gets it.
        auto administrator = RunLock::TryAcquire(settings);
        ASSERT_TRUE(administrator);
        EXPECT_EQ(service(), "held");
    }
    EXPECT_EQ(service(), "free");
    struct stat lock {};
    ASSERT_EQ(::stat((folder / "service/.config.ini.lock").c_str(), &lock), 0);
    // The lock file stays the service's own and private after root used it, and root can take it
    // again afterwards.
    EXPECT_EQ(lock.st_uid, 65534u);
    EXPECT_EQ(lock.st_mode & 0777, 0600u);
    EXPECT_TRUE(RunLock::TryAcquire(settings));
}

}  // namespace
