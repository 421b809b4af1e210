// Files held open for reading, and the process's limit on open files.
#include "platform/read_only_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/open_file_limit.h"
#include "test_support.h"

using platform::ReadOnlyFile;
using testing_support::MakeFolders;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

std::string ReadAll(const ReadOnlyFile& file, std::uint64_t offset, std::size_t size) {
    std::string data(size, '\0');
    data.resize(file.ReadAt(offset, data.data(), size));
    return data;
}

TEST(ReadOnlyFileTest, KeepsReadingTheFileItOpenedAfterItsNameIsGone) {
    TemporaryFolder folder;
    WriteFile(folder / "a.log", "first content");
    auto file = ReadOnlyFile::Open(folder / "a.log");
    EXPECT_EQ(file->Size(), 13u);
    EXPECT_GT(file->ModifiedSeconds(), 0);
    ASSERT_EQ(::unlink((folder / "a.log").c_str()), 0);
    WriteFile(folder / "a.log", "another file under the same name");
    EXPECT_EQ(ReadAll(*file, 0, 100), "first content");  // short only where the file ends
    EXPECT_EQ(ReadAll(*file, 6, 3), "con");
    EXPECT_EQ(ReadAll(*file, 13, 5), "");
}

TEST(ReadOnlyFileTest, RefusesWhatIsNoOrdinaryFile) {
    TemporaryFolder folder;
    MakeFolders(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);  // opening must not wait for a writer
    for (const char* name : {"missing", "sub", "pipe"}) {
        try {
            ReadOnlyFile::Open(folder / name);
            ADD_FAILURE() << name << " opened";
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Cannot open file \"" + folder / name + "\". ", 0), 0u)
                << error.what();
        }
    }
}

// Exits with 0 when raising behaves, with the number of the failed step otherwise.
[[noreturn]] void CheckRaisingFrom64Within256() {
    const rlimit start{64, 256};
    if (::setrlimit(RLIMIT_NOFILE, &start) != 0) ::_exit(2);
    if (platform::RaiseOpenFileLimit(100) != 100) ::_exit(3);
    if (platform::RaiseOpenFileLimit(50) != 100) ::_exit(4);
    if (platform::RaiseOpenFileLimit(100000) != 256) ::_exit(5);
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    ::_exit(now.rlim_cur == 256 && now.rlim_max == 256 ? 0 : 6);
}

// In a child, as the limit belongs to the whole process.
TEST(OpenFileLimitTest, RaisesUpToTheSystemsLimitAndNeverLowers) {
    EXPECT_EXIT(CheckRaisingFrom64Within256(), testing::ExitedWithCode(0), "");
}

}  // namespace
