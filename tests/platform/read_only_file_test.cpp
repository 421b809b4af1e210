// Files held open for reading, what they refuse and why, and the process's limit on open files.
#include "platform/read_only_file.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

#include "odd_entries.h"
#include "other_user.h"
#include "platform/error.h"
#include "platform/open_file_limit.h"
#include "test_support.h"
#include "texts/failure_text.h"

using platform::ReadOnlyFile;
using platform_testing::AsOtherUser;
using platform_testing::MakeCharacterDevice;
using platform_testing::MakeDanglingLink;
using platform_testing::MakeFifo;
using platform_testing::MakeLinkLoop;
using platform_testing::MakeLinkToAFile;
using platform_testing::MakeLinkToAFolder;
using platform_testing::MakeRootOnlyFile;
using testing_support::MakeFolders;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// Reads up to size bytes at offset and trims the buffer to the count ReadAt returned, so a read
// past the end gives a shorter or empty string.
std::string ReadAll(const ReadOnlyFile& file, std::uint64_t offset, std::size_t size) {
    std::string data(size, '\0');
    data.resize(file.ReadAt(offset, data.data(), size));
    return data;
}

// The name is unlinked and reused for a new file, yet reads still return the first content: the
// object holds the file it opened, not its name. 13 is the length of "first content".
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

// A link in the folder part is followed: the server's folder itself may be one.
TEST(ReadOnlyFileTest, OpensThroughALinkedFolder) {
    TemporaryFolder folder;
    MakeFolders(folder / "real");
    WriteFile(folder / "real/a.log", "content");
    // The link target "real" is relative and resolves inside the test folder. Only the folder part
    // is a link; the final name is a plain file.
    ASSERT_EQ(::symlink("real", (folder / "linked").c_str()), 0);
    EXPECT_EQ(ReadAll(*ReadOnlyFile::Open(folder / "linked/a.log"), 0, 100), "content");
}

// What stands at the name instead of a plain readable file; false when it cannot be made here.
struct RefusedCase {
    const char* name;
    // True where only another user's side can see the refusal, since root reads any file.
    bool asOtherUser;
    bool (*make)(const std::string& path);
    const char* reason;  // after the quoted path
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// Binds a Unix socket at path so that a socket entry exists. A path too long to fit in sun_path
// with its terminating zero is refused, hence the >= check. Closing the descriptor leaves the
// entry in place.
bool MakeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// "Missing" makes nothing and reports success, so the open meets an absent name. Each reason
// follows the quoted path in the expected message.
const RefusedCase kRefusedCases[] = {
    {"Missing", false, [](const std::string&) { return true; }, " não pode ser lido: No such file or directory"},
    {"Folder", false, [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
     " não é um arquivo comum (pasta)"},
    {"Fifo", false, MakeFifo, " não é um arquivo comum (FIFO)"},  // opening must not wait for a writer
    {"Socket", false, MakeSocket, " não é um arquivo comum (socket)"},
    {"CharacterDevice", false, MakeCharacterDevice, " não é um arquivo comum (dispositivo de caracteres)"},
    {"LinkToAFile", false, MakeLinkToAFile, " é um link simbólico"},
    {"LinkToAFolder", false, MakeLinkToAFolder, " é um link simbólico"},
    {"DanglingLink", false, MakeDanglingLink, " é um link simbólico"},
    {"LinkLoop", false, MakeLinkLoop, " é um link simbólico"},
    {"Unreadable", true, MakeRootOnlyFile, " não pode ser lido: Permission denied"},
};

class ReadOnlyFileRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(ReadOnlyFileRefuses, WithAMessageNamingTheFileAndTheReason) {
    const RefusedCase& c = GetParam();
    if (c.asOtherUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const std::string path = folder / "entry";
    if (!c.make(path)) GTEST_SKIP() << "cannot make a " << c.name << " here: " << std::strerror(errno);
    auto open = [&] {
        try {
            ReadOnlyFile::Open(path);
            return std::string("opened");
        } catch (const platform::Error& error) {
            return std::string("error: ") + texts::FailureText(error);
        }
    };
    // Opens in a child as user 65534 when the case asks for it, else here. Both ways give "opened"
    // or "error: " plus the text, so the same comparison serves every row.
    std::string answer = c.asOtherUser ? AsOtherUser(open) : open();
    EXPECT_EQ(answer, "error: \"" + path + "\"" + c.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyFileRefuses, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Exits with 0 when raising behaves, with the number of the failed step otherwise.
[[noreturn]] void CheckRaisingFrom64Within256() {
    // Starts at soft 64 and hard 256. Asking 100 gives 100; asking 50 keeps 100, because nothing
    // lowers the limit; asking 100000 stops at the hard 256. The last check confirms that soft and
    // hard are both 256. Exit codes 2 to 6 name the step that failed.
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
    // EXPECT_EXIT runs the check in a child process, so the changed limit never reaches the test
    // process.
    EXPECT_EXIT(CheckRaisingFrom64Within256(), testing::ExitedWithCode(0), "");
}

}  // namespace
