#include "platform/user_folders.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::ScopedEnvironment;

namespace {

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
    ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdgConfigHome ? c.xdgConfigHome : "");
    ScopedEnvironment home("HOME", c.home ? c.home : "");
    if (!c.xdgConfigHome) ::unsetenv("XDG_CONFIG_HOME");
    if (!c.home) ::unsetenv("HOME");
    EXPECT_EQ(platform::UserConfigFolder(), c.folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserConfigFolder,
    ::testing::Values(ConfigCase{"XdgWins", "/xdg", "/home/ana", "/xdg/fabrano"},
                      ConfigCase{"HomeConfig", nullptr, "/home/ana", "/home/ana/.config/fabrano"},
                      ConfigCase{"HomeTrailingSlashes", nullptr, "/home/ana//", "/home/ana/.config/fabrano"},
                      ConfigCase{"RootHomeIsNone", nullptr, "/", ""}, ConfigCase{"NoHomeIsNone", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
