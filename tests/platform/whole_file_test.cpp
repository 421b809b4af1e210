#include "platform/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "odd_entries.h"
#include "other_user.h"
#include "platform/error.h"
#include "small_disk.h"
#include "test_support.h"
#include "texts/failure_text.h"

using platform_testing::AsOtherUser;
using platform_testing::kOtherUser;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(WriteFileReplacing, KeepsTheOldFileWhenItFails) {
    TemporaryFolder folder;
    platform::WriteFileReplacing(folder / "config.ini", "one", platform::FileAccess::OwnerOnly);
    EXPECT_EQ(StatOf(folder / "config.ini").st_mode & 0777, 0600u);
    ::chmod((folder / "config.ini").c_str(), 0640);
    platform::WriteFileReplacing(folder / "config.ini", "two");
    EXPECT_EQ(ReadFile(folder / "config.ini"), "two");
    EXPECT_EQ(StatOf(folder / "config.ini").st_mode & 0777, 0640u);

    ::chmod(folder.Path().c_str(), 0555);
    if (::geteuid() != 0) {  // root writes anyway
        EXPECT_THROW(platform::WriteFileReplacing(folder / "config.ini", "three"), platform::Error);
        EXPECT_EQ(ReadFile(folder / "config.ini"), "two");
    }
    ::chmod(folder.Path().c_str(), 0755);
    EXPECT_THROW(platform::WriteFileReplacing(folder / "missing/config.ini", "x"), platform::Error);
}

// A new file gets the access asked for, whatever the creation mask; both ways of writing agree.
struct AccessCase {
    const char* name;
    platform::FileAccess access;
    unsigned mode;
};
void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

class NewFileAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(NewFileAccess, IsTheModeOfANewFile) {
    TemporaryFolder folder;
    mode_t mask = ::umask(0);
    platform::WriteFileReplacing(folder / "replaced.ini", "x", GetParam().access);
    platform::UpdateFileKeepingIdentity(folder / "updated.ini", "x", GetParam().access);
    ::umask(mask);
    EXPECT_EQ(StatOf(folder / "replaced.ini").st_mode & 07777, GetParam().mode);
    EXPECT_EQ(StatOf(folder / "updated.ini").st_mode & 07777, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFileAccess,
                         ::testing::Values(AccessCase{"OwnerOnly", platform::FileAccess::OwnerOnly, 0600},
                                           AccessCase{"Shared", platform::FileAccess::Shared, 0644}),
                         [](const auto& info) { return std::string(info.param.name); });

// A replaced file hands on its read and write bits only when it is the user's own with one name: a
// second name of another file (as a planted hard link is) or another user's file does not.
TEST(WriteFileReplacing, OnlyTheUsersOwnSingleNamedFileHandsOnItsMode) {
    TemporaryFolder folder;
    WriteFile(folder / "own.ini", "old");
    ::chmod((folder / "own.ini").c_str(), 0640);
    platform::WriteFileReplacing(folder / "own.ini", "new", platform::FileAccess::OwnerOnly);
    EXPECT_EQ(StatOf(folder / "own.ini").st_mode & 07777, 0640u);

    WriteFile(folder / "elsewhere", "other");
    ::chmod((folder / "elsewhere").c_str(), 0644);
    ASSERT_EQ(::link((folder / "elsewhere").c_str(), (folder / "linked.ini").c_str()), 0);
    platform::WriteFileReplacing(folder / "linked.ini", "new", platform::FileAccess::OwnerOnly);
    EXPECT_EQ(StatOf(folder / "linked.ini").st_mode & 07777, 0600u);
    EXPECT_EQ(testing_support::ReadFile(folder / "elsewhere"), "other");
}

TEST(WriteFileReplacing, RefusesALinkUnderTheName) {
    TemporaryFolder folder;
    WriteFile(folder / "target", "theirs");
    ::symlink((folder / "target").c_str(), (folder / "HKEY_CURRENT_USER.reg").c_str());
    EXPECT_THROW(platform::WriteFileReplacing(folder / "HKEY_CURRENT_USER.reg", "ours"), platform::Error);
    EXPECT_EQ(ReadFile(folder / "target"), "theirs");
    EXPECT_TRUE(S_ISLNK(StatOf(folder / "HKEY_CURRENT_USER.reg").st_mode));
}

// An update as an administrator would meet it: the file as it stands before, where the update is
// aimed, and what must hold after it.
struct IdentityCase {
    const char* name;
    bool needsRoot;
    void (*prepare)(const TemporaryFolder& folder);
    void (*check)(const TemporaryFolder& folder);
    std::size_t entries;  // in the folder afterwards: no temporary file is left
};

void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

const IdentityCase kIdentityCases[] = {
    {"ModeStays", false,
     [](const TemporaryFolder& f) {
         WriteFile(f / "config.ini", "old");
         ::chmod((f / "config.ini").c_str(), 0640);
     },
     [](const TemporaryFolder& f) { EXPECT_EQ(StatOf(f / "config.ini").st_mode & 07777, 0640u); }, 1},
    {"OwnerStays", true,
     [](const TemporaryFolder& f) {
         WriteFile(f / "config.ini", "old");
         ::chown((f / "config.ini").c_str(), kOtherUser, kOtherUser);
         ::chmod((f / "config.ini").c_str(), 0600);
     },
     [](const TemporaryFolder& f) {
         auto info = StatOf(f / "config.ini");
         EXPECT_EQ(info.st_uid, kOtherUser);
         EXPECT_EQ(info.st_gid, kOtherUser);
         EXPECT_EQ(info.st_mode & 07777, 0600u);
     },
     1},
    {"LinkStaysALink", false,
     [](const TemporaryFolder& f) {
         testing_support::MakeFolders(f / "etc");
         WriteFile(f / "etc/real.ini", "old");
         ::chmod((f / "etc/real.ini").c_str(), 0644);
         ::symlink("etc/real.ini", (f / "config.ini").c_str());
     },
     [](const TemporaryFolder& f) {
         ASSERT_TRUE(S_ISLNK(StatOf(f / "config.ini").st_mode));
         char target[64] = {};
         ::readlink((f / "config.ini").c_str(), target, sizeof target - 1);
         EXPECT_STREQ(target, "etc/real.ini");
         EXPECT_EQ(ReadFile(f / "etc/real.ini"), "new content");
         EXPECT_EQ(StatOf(f / "etc/real.ini").st_mode & 07777, 0644u);
         EXPECT_EQ(FolderNames(f / "etc"), std::vector<std::string>{"real.ini"});
     },
     2},
    {"NewFileIsPrivate", false, [](const TemporaryFolder&) {},
     [](const TemporaryFolder& f) { EXPECT_EQ(StatOf(f / "config.ini").st_mode & 07777, 0600u); }, 1},
};

class UpdateKeepingIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(UpdateKeepingIdentity, KeepsWhatTheAdministratorSet) {
    const auto& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TemporaryFolder folder;
    c.prepare(folder);
    platform::UpdateFileKeepingIdentity(folder / "config.ini", "new content");
    EXPECT_EQ(ReadFile(folder / "config.ini"), "new content");
    c.check(folder);
    EXPECT_EQ(FolderNames(folder.Path()).size(), c.entries);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateKeepingIdentity, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// /etc/fabrano/ belongs to root, config.ini to the service user: the folder takes no temporary
// file, so the file itself is rewritten.
TEST(UpdateKeepingIdentity, RewritesInPlaceInAFolderItCannotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const std::string config = folder / "config.ini";
    WriteFile(config, "[Settings]\nBD=CORVANTA\nDESTINO=/a/very/long/destination/that/gets/shorter.GBK\n");
    ::chown(config.c_str(), kOtherUser, kOtherUser);
    const ino_t before = StatOf(config).st_ino;

    EXPECT_EQ(AsOtherUser([&] {
                  platform::UpdateFileKeepingIdentity(config, "[Settings]\nBD=X\n");
                  return std::string("done");
              }),
              "done");
    EXPECT_EQ(ReadFile(config), "[Settings]\nBD=X\n");
    EXPECT_EQ(StatOf(config).st_ino, before);
    EXPECT_EQ(StatOf(config).st_uid, kOtherUser);
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"config.ini"});
}

// A write that fails half-way (here the file size limit, as a full disk would) leaves the old file
// under its name and no temporary file beside it.
TEST(UpdateKeepingIdentity, AFailedWriteLeavesTheOldFile) {
    TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    WriteFile(config, "old");
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            16, 16
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            platform::UpdateFileKeepingIdentity(config, std::string(4096, 'x'));
        } catch (const platform::Error&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail";
    EXPECT_EQ(ReadFile(config), "old");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"config.ini"});
}

// In place there is no second file to fall back on: a disk too full for the new content must stop
// the update before the old content is touched.
TEST(UpdateKeepingIdentity, InPlaceOnAFullDiskLeavesTheOldFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system and act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const std::string disk = folder / "disk";
    testing_support::SmallDisk small(disk, "64k");
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string config = disk + "/config.ini";
    const std::string old = "[Settings]\nBD=CORVANTA\n";
    WriteFile(config, old);
    ::chown(config.c_str(), kOtherUser, kOtherUser);
    // Fill the disk to the last block.
    int fill = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fill, 0);
    const std::string block(4096, 'f');
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    ::close(fill);

    std::string answer = AsOtherUser([&] {
        platform::UpdateFileKeepingIdentity(config, std::string(32768, 'x'));
        return std::string("done");
    });
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    EXPECT_TRUE(ReadFile(config) == old) << "the old settings were overwritten";
}

// What a read meets at a name: each is read, or refused at once with the reason, as the user
// running the read (root, or another user) finds it. A FIFO is never waited on and a device never
// read from, whatever leads to it.
struct ReadCase {
    const char* name;
    bool needsRoot;  // to give a link to another user, or to read as one
    bool asOtherUser;
    bool (*make)(const std::string& path);
    std::string answer;  // the content, or "error: " and the reason after the file's name
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

bool MakeLinkToZeros(const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }

// A link another user made to a file of the reader's.
bool MakeOthersLink(const std::string& path) {
    return platform_testing::MakeLinkToAFile(path) && ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

// A link root made, for another user to read through: how an administrator links the settings.
bool MakeRootsLinkToAPublicFile(const std::string& path) {
    return platform_testing::MakeLinkToAFile(path) && ::chmod((path + ".target").c_str(), 0644) == 0;
}

bool MakeSparseFile(const std::string& path) {
    WriteFile(path, "");
    return ::truncate(path.c_str(), 5 * 1024 * 1024) == 0;
}

const ReadCase kReadCases[] = {
    {"PlainFile", false, false,
     [](const std::string& p) {
         WriteFile(p, "[Settings]\n");
         return true;
     },
     "[Settings]\n"},
    {"OwnLink", false, false, platform_testing::MakeLinkToAFile, "secret"},
    {"RootsLinkReadByAnotherUser", true, true, MakeRootsLinkToAPublicFile, "secret"},
    {"AnotherUsersLink", true, false, MakeOthersLink, "error: é um link simbólico de outro usuário"},
    {"DanglingLink", false, false, platform_testing::MakeDanglingLink, "error: No such file or directory"},
    {"LinkLoop", false, false, platform_testing::MakeLinkLoop, "error: Too many levels of symbolic links"},
    {"Folder", false, false, [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
     "error: não é um arquivo comum (pasta)"},
    {"Fifo", false, false, platform_testing::MakeFifo, "error: não é um arquivo comum (FIFO)"},
    {"LinkToZeros", false, false, MakeLinkToZeros, "error: não é um arquivo comum (dispositivo de caracteres)"},
    {"Unreadable", true, true, platform_testing::MakeRootOnlyFile, "error: Permission denied"},
    {"LargerThanTheLimit", false, false, MakeSparseFile, "error: tem 5242880 bytes; o máximo é 4194304"},
};

class ReadWholeFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWholeFile, ReadsAPlainFileAndRefusesTheRestAtOnce) {
    const auto& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user or read as one";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const std::string path = folder / "config.ini";
    ASSERT_TRUE(c.make(path)) << std::strerror(errno);
    auto read = [&] { return platform::ReadWholeFile(path, 4 * 1024 * 1024); };
    const std::string answer = c.asOtherUser ? AsOtherUser(read) : platform_testing::InForkedChild(read);
    const std::string expected =
        c.answer.starts_with("error: ") ? "error: Não foi possível ler " + path + ": " + c.answer.substr(7) : c.answer;
    EXPECT_EQ(answer, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadWholeFile, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The newest lines of a file that only grows: whole lines within the limit, the cut one dropped,
// a line that begins right at the limit kept; the rest of a large file is never read.
TEST(ReadLastLines, GivesTheNewestWholeLinesWithinTheLimit) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    WriteFile(path, "first\nsecond\nthird\n");
    EXPECT_EQ(platform::ReadLastLines(path, 64), "first\nsecond\nthird\n");
    EXPECT_EQ(platform::ReadLastLines(path, 12), "third\n") << "a cut inside \"second\"";
    EXPECT_EQ(platform::ReadLastLines(path, 13), "second\nthird\n") << "\"second\" begins right at the limit";
    EXPECT_EQ(platform::ReadLastLines(path, 3), "") << "no whole line fits";

    // Years of history in a sparse file: only its end is read.
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), 8LL * 1024 * 1024 * 1024), 0);
    int out = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, "\nnewest\n", 8), 8);
    ::close(out);
    EXPECT_EQ(platform::ReadLastLines(path, 4096), "newest\n");
}

TEST(ReadLastLines, RefusesWhatReadWholeFileRefuses) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    ASSERT_TRUE(platform_testing::MakeFifo(path));
    try {
        platform::ReadLastLines(path, 4096);
        FAIL() << "a FIFO was read";
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error), "Não foi possível ler " + path + ": não é um arquivo comum (FIFO)");
    }
}

}  // namespace
