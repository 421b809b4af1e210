// What stands at a path, seen without following links and without waiting on pipes.
#include "platform/file_kind.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "odd_entries.h"
#include "other_user.h"
#include "test_support.h"

using platform::FileKind;
using platform::FileKindAt;
using platform::FileKindInfo;
using platform_testing::AsOtherUser;
namespace pt = platform_testing;
using testing_support::MakeFolders;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// "<kind> readable", or "<kind> unreadable" and the reason when there is one.
std::string Described(const FileKindInfo& found) {
    // Indexed by the kind's integer value, so this order has to follow FileKind's enumerators.
    static const char* const kNames[] = {"Missing", "PlainFile", "Folder", "Link", "Other"};
    std::string text = kNames[static_cast<int>(found.kind)];
    text += found.readable ? " readable" : " unreadable";
    return found.readError.empty() ? text : text + ": " + found.readError;
}

bool MakeFolder(const std::string& path, mode_t mode) {
    // The folder is made 0700 and then set by chmod, so the umask cannot take bits off the wanted
    // mode.
    return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// One row of the table below: asOtherUser runs the look as another user, make builds the entry at
// the path (false when it cannot), and described is the expected Described text.
struct KindCase {
    const char* name;
    bool asOtherUser;
    bool (*make)(const std::string& path);
    const char* described;
};

// As another user, a 0700 folder is unreadable; 0744 lets it be listed but not searched, 0711 lets
// it be searched but not listed, and both are reported unreadable.
const KindCase kKindCases[] = {
    {"Missing", false, [](const std::string&) { return true; }, "Missing unreadable"},
    {"PlainFile", false, [](const std::string& p) { WriteFile(p, "data"); return true; }, "PlainFile readable"},
    {"Folder", false, [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, "Folder readable"},
    // Looking must not wait for a writer, nor open a device.
    {"Fifo", false, pt::MakeFifo, "Other unreadable"},
    {"CharacterDevice", false, pt::MakeCharacterDevice, "Other unreadable"},
    {"LinkToAFile", false, pt::MakeLinkToAFile, "Link unreadable"},
    {"LinkToAFolder", false, pt::MakeLinkToAFolder, "Link unreadable"},
    {"DanglingLink", false, pt::MakeDanglingLink, "Link unreadable"},
    {"LinkLoop", false, pt::MakeLinkLoop, "Link unreadable"},
    {"UnreadableFile", true, pt::MakeRootOnlyFile, "PlainFile unreadable: Permission denied"},
    {"UnreadableFolder", true, [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
     "Folder unreadable: Permission denied"},
    {"FolderOthersMayEnter", true, [](const std::string& p) { return MakeFolder(p, 0755); }, "Folder readable"},
    // Listed but not searched (after chmod -R 644): what it lists could not be looked at.
    {"FolderThatCannotBeSearched", true, [](const std::string& p) { return MakeFolder(p, 0744); },
     "Folder unreadable: Permission denied"},
    {"FolderThatCannotBeListed", true, [](const std::string& p) { return MakeFolder(p, 0711); },
     "Folder unreadable: Permission denied"},
};

class FileKindAtPath : public testing::TestWithParam<KindCase> {};

TEST_P(FileKindAtPath, IsToldWithoutFollowingOrWaiting) {
    const KindCase& c = GetParam();
    if (c.asOtherUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    // The temporary folder is opened to 0755 first so another user can reach the entry inside it.
    const std::string path = folder / "entry";
    // Some entries, such as a device node, may not be makeable here, so the case is skipped with
    // errno's reason instead of failing.
    if (!c.make(path)) GTEST_SKIP() << "cannot make a " << c.name << " here: " << std::strerror(errno);
    auto look = [&] { return Described(FileKindAt(path)); };
    EXPECT_EQ(c.asOtherUser ? AsOtherUser(look) : look(), c.described);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, FileKindAtPath, testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// As another user, looking at a file inside a 0700 folder fails with a permission error; the
// answer is Other unreadable with that reason, not Missing.
TEST(FileKindTest, ANameBehindAFolderThatCannotBeSearchedIsNotTakenForMissing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    MakeFolders(folder / "closed");
    WriteFile(folder / "closed/counters.dat", "c");
    ::chmod((folder / "closed").c_str(), 0700);
    EXPECT_EQ(AsOtherUser([&] { return Described(FileKindAt(folder / "closed/counters.dat")); }),
              "Other unreadable: Permission denied");
}

TEST(FileKindTest, TellsPermissionsSizeAndTimeOfAPlainFile) {
    TemporaryFolder folder;
    // 04750 keeps the set-user-ID bit, so permissions must carry more than the nine rwx bits.
    for (unsigned mode : {0600u, 0640u, 0755u, 04750u}) {
        std::string path = folder / std::to_string(mode);
        // Sizes differ by mode: 0600 is 384, and 384 % 97 gives a file of 93 bytes.
        WriteFile(path, std::string(mode % 97, 'x'));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // Access and modification times are both set to the same whole second, which
        // modifiedSeconds must give back.
        const timeval times[2] = {{1086020400, 0}, {1086020400, 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
        FileKindInfo found = FileKindAt(path);
        EXPECT_EQ(found.permissions, mode) << path;
        EXPECT_EQ(found.size, mode % 97) << path;
        EXPECT_EQ(found.modifiedSeconds, 1086020400) << path;
    }
}

}  // namespace
