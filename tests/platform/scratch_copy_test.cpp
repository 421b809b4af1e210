// Scratch copies: contents and modification time kept, private, nothing taken that is not a plain
// file, nothing written through a link.
#include "platform/scratch_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "test_support.h"

using platform::CopyScratchFile;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

std::string Pseudorandom(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    return data;
}

// Sizes around the copy's one-megabyte chunk.
class ScratchCopyOfSize : public testing::TestWithParam<std::size_t> {};

TEST_P(ScratchCopyOfSize, KeepsContentsAndModificationTimeAndIsPrivate) {
    TemporaryFolder folder;
    const std::string source = folder / "source.log";
    const std::string content = Pseudorandom(GetParam());
    WriteFile(source, content);
    ::chmod(source.c_str(), 0644);
    const timespec times[2] = {{1500000000, 0}, {1117570650, 123456789}};  // 2005-05-31 20:17:30.123456789 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    CopyScratchFile(source, folder / "copy.log");
    EXPECT_TRUE(ReadFile(folder / "copy.log") == content);
    struct stat copy {};
    ASSERT_EQ(::stat((folder / "copy.log").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1117570650);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScratchCopyOfSize,
                         testing::Values(0, 5, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 5u << 19));

TEST(ScratchCopy, RefusesWhatIsNoPlainFileAndLeavesNothing) {
    TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);  // no writer: the copy must not wait for one
    WriteFile(folder / "file.txt", "x");
    ASSERT_EQ(::symlink("file.txt", (folder / "link").c_str()), 0);
    for (auto [name, reason] : {std::pair{"pipe", " não é um arquivo comum (FIFO)"},
                                std::pair{"link", " é um link simbólico"},
                                std::pair{"missing", " não pode ser lido: No such file or directory"}}) {
        try {
            CopyScratchFile(folder / name, folder / "copy");
            ADD_FAILURE() << name << " copied";
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "\"" + folder / name + "\"" + reason);
        }
        EXPECT_FALSE(platform::PathExists(folder / "copy")) << name;
    }
}

// Whatever stands at the target stays as it is: a link planted there is not written through.
TEST(ScratchCopy, NeverReplacesOrWritesThroughWhatIsAtTheTarget) {
    TemporaryFolder folder;
    WriteFile(folder / "source.txt", "new");
    WriteFile(folder / "victim.txt", "victim");
    ASSERT_EQ(::symlink("victim.txt", (folder / "copy").c_str()), 0);
    EXPECT_THROW(CopyScratchFile(folder / "source.txt", folder / "copy"), platform::Error);
    EXPECT_EQ(ReadFile(folder / "victim.txt"), "victim");
    struct stat link {};
    EXPECT_TRUE(::lstat((folder / "copy").c_str(), &link) == 0 && S_ISLNK(link.st_mode));
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"copy", "source.txt", "victim.txt"}));
}

}  // namespace
