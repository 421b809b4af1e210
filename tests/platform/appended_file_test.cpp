#include "platform/appended_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "other_user.h"
#include "platform/error.h"
#include "test_support.h"
#include "texts/failure_text.h"

using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

std::string Numbered(int i) { return "line " + std::to_string(i) + std::string(40, '.') + "\n"; }

TEST(AppendLine, MakesAPrivateFileInPrivateFoldersAndAppends) {
    TemporaryFolder folder;
    const std::string path = folder / "state/fabrano/history.jsonl";
    platform::AppendLine(path, "one\n", 1000);
    platform::AppendLine(path, "two\n", 1000);
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(folder / "state"), 0700u);
    EXPECT_EQ(ModeOf(folder / "state/fabrano"), 0700u);
}

// Past the limit the file keeps its newest whole lines, no more than half the limit, and no
// temporary file is left beside it.
TEST(AppendLine, DropsTheOldestLinesPastTheLimit) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    const std::size_t limit = 1000;
    std::string all;
    for (int i = 0; i < 100; ++i) {
        platform::AppendLine(path, Numbered(i), limit);
        all += Numbered(i);
        const std::string kept = ReadFile(path);
        ASSERT_LE(kept.size(), limit);
        ASSERT_EQ(all.compare(all.size() - kept.size(), kept.size(), kept), 0) << "not the newest whole lines";
    }
    const std::string kept = ReadFile(path);
    EXPECT_GE(kept.size(), limit / 2 - Numbered(99).size()) << "too much was dropped";
    EXPECT_EQ(kept.substr(kept.size() - Numbered(99).size()), Numbered(99));
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"history.jsonl"});
    EXPECT_EQ(ModeOf(path), 0600u);
}

// A link planted under the name, to a file the tool must never touch, is refused.
TEST(AppendLine, NeverWritesThroughALink) {
    TemporaryFolder folder;
    WriteFile(folder / "victim", "precious\n");
    ASSERT_EQ(::symlink((folder / "victim").c_str(), (folder / "history.jsonl").c_str()), 0);
    EXPECT_THROW(platform::AppendLine(folder / "history.jsonl", "line\n", 1000), platform::Error);
    EXPECT_EQ(ReadFile(folder / "victim"), "precious\n");
}

// A FIFO under the name is refused at once, with or without a reader at its other end: no append
// waits for one, nor writes into it.
TEST(AppendLine, NeverWaitsOnAFifo) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_THROW(platform::AppendLine(path, "line\n", 1000), platform::Error);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_THROW(platform::AppendLine(path, "line\n", 1000), platform::Error);
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
    ::close(reader);
}

// In a folder all may write, a history another user made first is neither written nor locked, so it
// can hold no run; in a service's own folder, root writes the service's history.
TEST(AppendLine, WritesOnlyTheUsersOwnFileOrTheFolderOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    testing_support::MakeFolders(folder / "publica");
    ::chmod((folder / "publica").c_str(), 01777);
    const std::string planted = folder / "publica/history.jsonl";
    platform_testing::AsOtherUser([&] {
        WriteFile(planted, "planted\n");
        ::chmod(planted.c_str(), 0666);
        return "";
    });
    try {
        platform::AppendLine(planted, "line\n", 1000);
        ADD_FAILURE() << "another user's file was written";
    } catch (const platform::Error& error) {
        EXPECT_NE(texts::FailureText(error).find("é de outro usuário (uid 65534)"), std::string::npos)
            << texts::FailureText(error);
    }
    EXPECT_EQ(ReadFile(planted), "planted\n");

    testing_support::MakeFolders(folder / "servico");
    const std::string service = folder / "servico/history.jsonl";
    WriteFile(service, "first\n");
    ASSERT_EQ(::chown((folder / "servico").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(service.c_str(), 65534, 65534), 0);
    platform::AppendLine(service, "second\n", 1000);
    EXPECT_EQ(ReadFile(service), "first\nsecond\n");
}

// A file size limit a few bytes above the file's size lets the first write through only in part,
// as a full disk does. The file is then byte for byte as before, and the next line joins it whole.
TEST(AppendLine, AShortWriteLeavesTheFileAsItWas) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    platform::AppendLine(path, Numbered(1), 100000);
    platform::AppendLine(path, Numbered(2), 100000);
    const std::string before = ReadFile(path);

    const std::string answer = platform_testing::InForkedChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the child
        const rlimit limit{before.size() + 10, before.size() + 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        platform::AppendLine(path, Numbered(3), 100000);
        return "appended";
    });
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(path), std::string::npos) << answer;
    EXPECT_EQ(ReadFile(path), before);

    platform::AppendLine(path, Numbered(4), 100000);
    EXPECT_EQ(ReadFile(path), before + Numbered(4));
}

// Runs appending at once, with the oldest lines dropped again and again, lose no line: what each
// wrote is still there from its oldest kept line to its newest, in order and with no gap.
TEST(AppendLine, ConcurrentAppendersWhileTheFileIsTrimmed) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    constexpr int kWriters = 4;
    constexpr int kLines = 300;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                for (int i = 0; i < kLines; ++i)
                    platform::AppendLine(path, std::to_string(writer) + " " + std::to_string(i) + "\n", 2000);
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(child);
    }
    for (const pid_t child : writers) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<int, std::vector<int>> kept;
    std::istringstream lines(ReadFile(path));
    int last = -1;
    for (int writer, i; lines >> writer >> i; last = i) kept[writer].push_back(i);
    EXPECT_EQ(last, kLines - 1) << "the newest line is some writer's last";
    for (const auto& [writer, numbers] : kept)
        for (std::size_t n = 1; n < numbers.size(); ++n)
            ASSERT_EQ(numbers[n], numbers[n - 1] + 1) << "writer " << writer << " lost a line";
}

}  // namespace
