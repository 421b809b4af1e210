/*
 * Tests the file helpers on real temporary folders. It covers listing with a name pattern, sorted
 * without regard to letter case and with attributes for each entry, and copying only to a name
 * that does not yet exist. It also covers publishing a finished file over a target name and
 * reading free space. Cases that act as another user or mount a disk need root and are skipped
 * otherwise. Each check also looks at what must stay untouched around the call, such as the file a
 * link points at or the source left behind when a call throws.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "other_user.h"
#include "platform/error.h"
#include "small_disk.h"
#include "test_support.h"
#include "texts/failure_text.h"

using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

TEST(Files, ListingIsSortedByNameWithAttributes) {
    TemporaryFolder folder;
    // Created in an order that readdir would not sort.
    for (const char* name : {"BASE_200405311722.GBK", "BASE_200405311720.GBK", "BASE_200405311721.GBK", ".hidden"})
        WriteFile(folder / name, "x");
    ::mkdir((folder / "BASE_sub").c_str(), 0755);
    WriteFile(folder / "BASE_ro.txt", "x");
    ::chmod((folder / "BASE_ro.txt").c_str(), 0444);

    // BASE_sub is expected though it has no dot, so the pattern's *.* does not demand one; .hidden
    // does not match BASE_ at all.
    auto entries = platform::ListFolder(folder.Path(), "BASE_*.*");
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"BASE_200405311720.GBK", "BASE_200405311721.GBK",
                                               "BASE_200405311722.GBK", "BASE_ro.txt", "BASE_sub"}));
    // Index 3 is BASE_ro.txt, made 0444 above; index 4 is the folder.
    EXPECT_EQ(entries[3].attributes & platform::kAttributeReadOnly, platform::kAttributeReadOnly);
    EXPECT_TRUE(entries[4].IsFolder());

    auto all = platform::ListFolder(folder.Path());
    // With no pattern, .hidden comes first because '.' sorts before digits and letters, and its
    // leading dot alone makes it hidden.
    ASSERT_EQ(all.front().name, ".hidden");
    EXPECT_EQ(all.front().attributes, platform::kAttributeHidden);
    // A folder that is not there lists as empty instead of throwing.
    EXPECT_TRUE(platform::ListFolder(folder / "missing").empty());
}

TEST(Files, NameOrderIgnoresLetterCase) {
    TemporaryFolder folder;
    for (const char* name : {"BASE_2005.GBK", "base_2004.gbk", "Base_2006.GBK"}) WriteFile(folder / name, "x");
    std::vector<std::string> names;
    for (const auto& e : platform::ListFolder(folder.Path(), "BASE_*.*")) names.push_back(e.name);
    // Compared without case, the digits 2004, 2005 and 2006 decide the order, not the capitals.
    EXPECT_EQ(names, (std::vector<std::string>{"base_2004.gbk", "BASE_2005.GBK", "Base_2006.GBK"}));
}

// A folder that may be read but not searched lists names that cannot be looked at: they are there,
// unexamined, rather than left out without a word.
TEST(Files, NamesThatCannotBeLookedAtAreListedUnexamined) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    ::mkdir((folder / "LOGS").c_str(), 0755);
    ::mkdir((folder / "LOGS/2004").c_str(), 0755);
    for (const char* name : {"LOGS/a.txt", "LOGS/.hidden"}) WriteFile(folder / name, "x");
    // 0744 lets the other user read the names in LOGS but not stat them.
    ASSERT_EQ(::chmod((folder / "LOGS").c_str(), 0744), 0);
    std::string seen = platform_testing::AsOtherUser([&] {
        std::string text;
        for (const auto& e : platform::ListFolder(folder / "LOGS"))
            text += e.name + " " + std::to_string(e.attributes) + (e.ownedByUser ? " own" : "") +
                    (e.examined ? " examined" : "") + "\n";
        return text;
    });
    // Unexamined, 2004 shows no folder bit and nothing is owned; .hidden still gets 2, the hidden
    // bit, from its name alone.
    EXPECT_EQ(seen, ".hidden 2\n2004 0\na.txt 0\n");
    // Root can search the folder, so the same listing examines every entry.
    for (const auto& e : platform::ListFolder(folder / "LOGS")) EXPECT_TRUE(e.examined) << e.name;
}

TEST(Files, CopyToNewFileIsPrivateAndNeverWritesOverAnything) {
    TemporaryFolder folder;
    WriteFile(folder / "source", std::string(3 << 20, 'a'));
    ::chmod((folder / "source").c_str(), 0644);
    platform::CopyToNewFile(folder / "source", folder / "copy");
    EXPECT_EQ(ReadFile(folder / "copy"), ReadFile(folder / "source"));
    struct stat copy {};
    ::stat((folder / "copy").c_str(), &copy);
    // The copy is 0600 although the source is 0644.
    EXPECT_EQ(copy.st_mode & 0777, 0600u);

    WriteFile(folder / "victim", "kept");
    ASSERT_EQ(::symlink((folder / "victim").c_str(), (folder / "link").c_str()), 0);
    // A link at the target is refused even though it points at an existing file, and so are an
    // existing copy and a missing source.
    EXPECT_THROW(platform::CopyToNewFile(folder / "source", folder / "link"), platform::Error);
    EXPECT_THROW(platform::CopyToNewFile(folder / "source", folder / "copy"), platform::Error);
    EXPECT_THROW(platform::CopyToNewFile(folder / "missing", folder / "other"), platform::Error);
    // None of the refused calls changed the file behind the link or the earlier copy, or left a
    // stray name in the folder.
    EXPECT_EQ(ReadFile(folder / "victim"), "kept");
    EXPECT_EQ(ReadFile(folder / "copy").size(), 3u << 20);
    EXPECT_EQ(testing_support::FolderNames(folder.Path()),
              (std::vector<std::string>{"copy", "link", "source", "victim"}));
}

// One target setup for PublishFile: plant puts something at the target name before publishing, and
// mode is the permission bits the published file must end with.
struct PublishCase {
    const char* name;
    std::function<void(const std::string& target, const std::string& folder)> plant;  // what stands at the target
    unsigned mode;                                                                    // the published file's
};

// Lets gtest print a case by its name.
void PrintTo(const PublishCase& c, std::ostream* out) { *out << c.name; }

class PublishFile : public ::testing::TestWithParam<PublishCase> {};

TEST_P(PublishFile, TakesTheNameAndOnlyTheUsersOwnMode) {
    TemporaryFolder folder;
    WriteFile(folder / "victim", "someone else's");
    std::string target = folder / "BASE.GBK";
    GetParam().plant(target, folder.Path());
    WriteFile(folder / "made", "new backup");
    platform::PublishFile(folder / "made", target);
    struct stat info {};
    // lstat looks at the name itself, so a link left in place would fail the regular-file check.
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, GetParam().mode);
    EXPECT_EQ(ReadFile(target), "new backup");
    // The file that a planted link or hard link pointed at must keep its content.
    EXPECT_EQ(ReadFile(folder / "victim"), "someone else's");
    // Once published, the made file is gone from its own name.
    EXPECT_FALSE(platform::PathExists(folder / "made"));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PublishFile,
    ::testing::Values(PublishCase{"Nothing", [](const std::string&, const std::string&) {}, 0600},
                      PublishCase{"OwnFile",
                                  [](const std::string& t, const std::string&) {
                                      WriteFile(t, "old");
                                      ::chmod(t.c_str(), 0640);
                                  },
                                  0640},
                      PublishCase{"OwnFileWithSpecialBits",
                                  [](const std::string& t, const std::string&) {
                                      // From 04777 the expected mode is 0666: neither the
                                      // set-user-ID bit nor any execute bit carries over.
                                      WriteFile(t, "old");
                                      ::chmod(t.c_str(), 04777);
                                  },
                                  0666},
                      PublishCase{"SomeoneElsesFile",
                                  [](const std::string& t, const std::string&) {
                                      WriteFile(t, "planted");
                                      ::chmod(t.c_str(), 0666);
                                      // Changing the owner needs root; the published file then
                                      // ends 0600, not the planted 0666.
                                      ASSERT_EQ(::chown(t.c_str(), 65534, 65534), 0);
                                  },
                                  0600},
                      PublishCase{"Link",
                                  [](const std::string& t, const std::string& folder) {
                                      ASSERT_EQ(::symlink((folder + "/victim").c_str(), t.c_str()), 0);
                                  },
                                  0600},
                      // Another name of a file of the user's, as a hard link planted by someone else would be.
                      PublishCase{"HardLinkToTheUsersFile",
                                  [](const std::string& t, const std::string& folder) {
                                      ::chmod((folder + "/victim").c_str(), 0644);
                                      // victim now has two names; the expected 0600 and the
                                      // unchanged victim show the target name is replaced, not
                                      // written through.
                                      ASSERT_EQ(::link((folder + "/victim").c_str(), t.c_str()), 0);
                                  },
                                  0600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Files, PublishFileRefusesAFolderInTheWay) {
    TemporaryFolder folder;
    testing_support::MakeFolders(folder / "BASE.GBK");
    WriteFile(folder / "made", "new backup");
    // A folder at the target is refused, and the made file stays where it was.
    EXPECT_THROW(platform::PublishFile(folder / "made", folder / "BASE.GBK"), platform::Error);
    EXPECT_EQ(ReadFile(folder / "made"), "new backup");
}

// On a tmpfs of its own the free space is known to the byte, in the folder and below it.
TEST(Files, FreeSpaceOfASmallDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    TemporaryFolder folder;
    const std::string disk = folder / "disk";
    testing_support::SmallDisk small(disk, "1m");
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    // An empty 1m tmpfs reports exactly 1024 * 1024 free bytes.
    EXPECT_EQ(platform::FreeSpace(disk), 1024u * 1024);
    WriteFile(disk + "/earlier.GBK", std::string(256 * 1024, 'b'));
    testing_support::MakeFolders(disk + "/copias");
    // After a 256 KiB file, 1024 - 256 = 768 KiB stay free, read from a subfolder on the same
    // mount.
    EXPECT_EQ(platform::FreeSpace(disk + "/copias"), 768u * 1024);
}

// On the disk the tests run on, the figure is what an ordinary user may still write, as df gives
// it (the root's reserve left out); other writers on a busy machine move it a little meanwhile.
TEST(Files, FreeSpaceAsDfGivesIt) {
    TemporaryFolder folder;
    // stat -f gives %a, blocks free to an ordinary user, and %S, the block size; their product is
    // the expected figure.
    const auto df = testing_support::RunCommand("stat -f -c '%a %S' " + testing_support::ShellQuote(folder.Path()));
    ASSERT_EQ(df.exitCode, 0) << df.output;
    unsigned long long blocks = 0, blockSize = 0;
    ASSERT_EQ(std::sscanf(df.output.c_str(), "%llu %llu", &blocks, &blockSize), 2) << df.output;
    const double expected = static_cast<double>(blocks) * static_cast<double>(blockSize);
    // 512 MiB of slack absorbs other writers between the two readings.
    EXPECT_NEAR(static_cast<double>(platform::FreeSpace(folder.Path())), expected, 512.0 * 1024 * 1024);
}

TEST(Files, FreeSpaceOfAMissingFolderNamesIt) {
    TemporaryFolder folder;
    try {
        platform::FreeSpace(folder / "not-there");
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_NE(texts::FailureText(error).find(folder / "not-there"), std::string::npos) << texts::FailureText(error);
    }
}

}  // namespace
