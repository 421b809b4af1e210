/*
 * Checks how the program search helpers name executables and libraries and which folders they
 * search. It covers the executable suffix per style, the splitting of a PATH-like list, the PATH
 * variable itself, a vendor's install folder and the shared library file name. Rows of the split
 * table are named by their name field, so a failure reports, for instance,
 * "WindowsSkipsRelativeAndDriveOnly".
 */
#include "platform/program_search.h"

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"
#include "test_support.h"

using platform::PathStyle;
using testing_support::ScopedEnvironment;

namespace {

TEST(ProgramSearch, ExecutableNameFollowsTheSystem) {
    EXPECT_EQ(platform::ExecutableName("gbak", PathStyle::Posix), "gbak");
    EXPECT_EQ(platform::ExecutableName("gbak", PathStyle::Windows), "gbak.exe");
    // Without a style argument the helper follows the system the tests run on, which here adds no
    // suffix.
    EXPECT_EQ(platform::ExecutableName("gbak"), "gbak");
}

// One row: a readable name, a style, the raw list, and the folders expected in their original
// order.
struct SplitCase {
    const char* name;
    PathStyle style;
    const char* list;
    std::vector<std::string> folders;
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitSearchPath : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSearchPath, KeepsTheAbsoluteFoldersInOrder) {
    EXPECT_EQ(platform::SplitSearchPath(GetParam().list, GetParam().style), GetParam().folders);
}

// Empty entries and relative ones such as "relative" or "./x" are dropped, not taken as the
// current folder. A trailing separator on a folder is kept. In the Windows rows "c:", "c:bin" and
// "\\root" are dropped, since none names a place from the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSearchPath,
    ::testing::Values(
        SplitCase{"Empty", PathStyle::Posix, "", {}},
        SplitCase{
            "PosixInOrder", PathStyle::Posix, "/usr/local/bin:/usr/bin:/bin", {"/usr/local/bin", "/usr/bin", "/bin"}},
        SplitCase{"PosixSkipsEmptyAndRelative", PathStyle::Posix, ":relative:/bin::./x:/sbin:", {"/bin", "/sbin"}},
        SplitCase{"PosixKeepsTrailingSeparator", PathStyle::Posix, "/opt/fb/bin/", {"/opt/fb/bin/"}},
        SplitCase{"WindowsSemicolons",
                  PathStyle::Windows,
                  "c:\\fb\\bin;D:/tools;\\\\server\\share",
                  {"c:\\fb\\bin", "D:/tools", "\\\\server\\share"}},
        SplitCase{"WindowsSkipsRelativeAndDriveOnly", PathStyle::Windows, "bin;c:;c:bin;\\root;;e:\\", {"e:\\"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramSearch, SearchPathIsThePathVariable) {
    // The PATH override holds for this test only. "two" is relative and dropped, so just the two
    // absolute folders remain, in order.
    ScopedEnvironment path("PATH", "/one:two:/three");
    EXPECT_EQ(platform::SearchPath(), (std::vector<std::string>{"/one", "/three"}));
}

TEST(ProgramSearch, VendorInstallFolder) {
    EXPECT_EQ(platform::InstallFolders("firebird"), std::vector<std::string>{"/opt/firebird/bin"});
}

TEST(ProgramSearch, LibraryFileName) { EXPECT_EQ(platform::LibraryFileName("dzip32"), "libdzip32.so"); }

}  // namespace
