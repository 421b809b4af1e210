/*
 * Tests how the platform layer picks per-user folders from environment variables and from who is
 * running. Each test sets the variables it depends on and unsets the ones a case wants absent,
 * then compares the returned path with the expected one. The root-only tests use AsOtherUser to
 * make the same call from a second account, so one run checks both root's answer and an ordinary
 * user's answer.
 */
#include "platform/user_folders.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "other_user.h"
#include "platform/files.h"
#include "test_support.h"
#include "texts/failure_text.h"

using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;

namespace {

// One environment setup and the configuration folder expected from it. An empty folder means none
// is found.
struct ConfigCase {
    const char* name;
    const char* xdgConfigHome;  // null: unset
    const char* home;           // null: unset
    const char* folder;
};
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class UserConfigFolder : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(UserConfigFolder, FollowsTheUsersConfigurationFolder) {
    const ConfigCase& c = GetParam();
    // A null field is first set to "" and then unset below, so the case sees the variable absent
    // rather than empty.
    ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdgConfigHome ? c.xdgConfigHome : "");
    ScopedEnvironment home("HOME", c.home ? c.home : "");
    if (!c.xdgConfigHome) ::unsetenv("XDG_CONFIG_HOME");
    if (!c.home) ::unsetenv("HOME");
    EXPECT_EQ(platform::UserConfigFolder(), c.folder);
}

// HOME "/home/ana//" still yields "/home/ana/.config/fabrano", so trailing slashes are dropped. A
// HOME of "/" counts the same as no HOME and gives "".
INSTANTIATE_TEST_SUITE_P(
    Cases, UserConfigFolder,
    ::testing::Values(ConfigCase{"XdgWins", "/xdg", "/home/ana", "/xdg/fabrano"},
                      ConfigCase{"HomeConfig", nullptr, "/home/ana", "/home/ana/.config/fabrano"},
                      ConfigCase{"HomeTrailingSlashes", nullptr, "/home/ana//", "/home/ana/.config/fabrano"},
                      ConfigCase{"RootHomeIsNone", nullptr, "/", ""}, ConfigCase{"NoHomeIsNone", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The test program's folder is root's: root keeps its settings beside the program, as always; an
// ordinary user, who cannot make a file there, keeps them in their own configuration folder.
TEST(DefaultSettingsFile, BesideTheProgramWhereItsUserWritesElseInTheUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to look from another user's side";
    TemporaryFolder home;
    ScopedEnvironment homeVariable("HOME", home.Path());
    ScopedEnvironment xdg("XDG_CONFIG_HOME", "");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::DefaultSettingsFile("config.ini"), platform::ProgramFolder() + "config.ini");
    // Through AsOtherUser the same call falls back to HOME's .config folder, because
    // XDG_CONFIG_HOME is unset.
    EXPECT_EQ(platform_testing::AsOtherUser([] { return platform::DefaultSettingsFile("config.ini"); }),
              home.Path() + "/.config/fabrano/config.ini");
}

}  // namespace

namespace {

// Another user took fabrano-<uid> in the temporary folder first: the locks go to the user's state
// folder, made private; without a home there is no safe place, and the refusal names the folder.
TEST(UserLockFolder, ASquattedTemporaryFolderGivesWayToTheStateFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    testing_support::MakeFolders(folder / "tmp");
    ::chmod((folder / "tmp").c_str(), 01777);
    ScopedEnvironment temporary("TMPDIR", folder / "tmp");
    ScopedEnvironment state("XDG_STATE_HOME", "");
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", "");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The name carries root's uid, so the other user takes the very name root's locks would use.
    const std::string squatted = folder / ("tmp/fabrano-" + std::to_string(::geteuid()));
    // Every later check depends on this folder existing, so the test stops here if it could not be
    // made.
    ASSERT_EQ(platform_testing::AsOtherUser([&] { return ::mkdir(squatted.c_str(), 0700) == 0 ? "made" : "not made"; }),
              "made");
    {
        ScopedEnvironment home("HOME", folder / "home");
        EXPECT_EQ(platform::UserLockFolder(), folder / "home/.local/state/fabrano");
        EXPECT_EQ(platform::UserRuntimeFolder(), folder / "home/.local/state/fabrano");
        struct stat info {};
        ASSERT_EQ(::lstat((folder / "home/.local/state/fabrano").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    // With HOME at "/" there is no state folder left to fall back on, so a refusal is expected.
    ScopedEnvironment home("HOME", "/");
    try {
        platform::UserLockFolder();
        ADD_FAILURE() << "no refusal";
    } catch (const std::exception& error) {
        EXPECT_NE(texts::FailureText(error).find("a pasta " + squatted + " é de outro usuário"), std::string::npos)
            << texts::FailureText(error);
    }
}

}  // namespace
