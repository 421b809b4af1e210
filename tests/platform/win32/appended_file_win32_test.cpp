// Lines appended on Windows: whole lines only, trimmed at a limit, none lost to appenders that run
// at once while the file is trimmed again and again.

#include <windows.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/appended_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/shared_file.h"
#include "platform/whole_file.h"
#include "test_support.h"

using testing_support::TemporaryFolder;

namespace {

std::string Numbered(int i) { return "line " + std::to_string(i) + std::string(40, '.') + "\n"; }

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : platform::ListFolder(folder)) names.push_back(entry.name);
    return names;
}

TEST(AppendLineWin32, MakesItsFoldersAndAppends) {
    TemporaryFolder folder;
    const std::string path = folder / "state\\fabrano\\history.jsonl";
    platform::AppendLine(path, "one\n", 1000);
    platform::AppendLine(path, "two\n", 1000);
    EXPECT_EQ(platform::ReadWholeFile(path), "one\ntwo\n");
}

// Past the limit the file keeps its newest whole lines, no more than half the limit, and no
// temporary file is left beside it.
TEST(AppendLineWin32, DropsTheOldestLinesPastTheLimit) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    const std::size_t limit = 1000;
    std::string all;
    for (int i = 0; i < 100; ++i) {
        platform::AppendLine(path, Numbered(i), limit);
        all += Numbered(i);
        const std::string kept = platform::ReadWholeFile(path);
        ASSERT_LE(kept.size(), limit);
        ASSERT_EQ(all.compare(all.size() - kept.size(), kept.size(), kept), 0) << "not the newest whole lines";
    }
    const std::string kept = platform::ReadWholeFile(path);
    EXPECT_GE(kept.size(), limit / 2 - Numbered(99).size()) << "too much was dropped";
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"history.jsonl"});
}

// A reader holding the file as most programs open it (no delete sharing) keeps it from being
// replaced: the line still goes in and the append succeeds; the next append once it is let go trims.
TEST(AppendLineWin32, AReaderHoldingTheFilePutsTheTrimmingOff) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    const std::size_t limit = 1000;
    for (int i = 0; i < 40; ++i) platform::AppendLine(path, Numbered(i), 100000);
    {
        HANDLE reader = ::CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_NO_THROW(platform::AppendLine(path, Numbered(40), limit));
        ::CloseHandle(reader);
    }
    std::string kept = platform::ReadWholeFile(path);
    EXPECT_GT(kept.size(), limit) << "trimmed although held";
    EXPECT_TRUE(kept.ends_with(Numbered(40)));
    platform::AppendLine(path, Numbered(41), limit);
    kept = platform::ReadWholeFile(path);
    EXPECT_LE(kept.size(), limit);
    EXPECT_TRUE(kept.ends_with(Numbered(40) + Numbered(41)));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"history.jsonl"});
}

// Appenders at once, with the oldest lines dropped again and again, lose no line: what each wrote
// is still there from its oldest kept line to its newest, in order and with no gap. Threads hold
// openings of their own, which Windows locks keep apart as they keep processes apart.
TEST(AppendLineWin32, ConcurrentAppendersWhileTheFileIsTrimmed) {
    TemporaryFolder folder;
    const std::string path = folder / "history.jsonl";
    constexpr int kWriters = 4;
    constexpr int kLines = 150;
    std::vector<std::thread> writers;
    std::vector<std::string> failures(kWriters);
    for (int writer = 0; writer < kWriters; ++writer)
        writers.emplace_back([&, writer] {
            try {
                for (int i = 0; i < kLines; ++i)
                    platform::AppendLine(path, std::to_string(writer) + " " + std::to_string(i) + "\n", 2000);
            } catch (const std::exception& error) {
                failures[writer] = error.what();
            }
        });
    for (auto& writer : writers) writer.join();
    for (const auto& failure : failures) EXPECT_EQ(failure, "");
    std::map<int, std::vector<int>> kept;
    std::istringstream lines(platform::ReadWholeFile(path));
    for (int writer, i; lines >> writer >> i;) kept[writer].push_back(i);
    for (const auto& [writer, numbers] : kept) {
        EXPECT_EQ(numbers.back(), kLines - 1) << "writer " << writer << " lost its last line";
        for (std::size_t n = 1; n < numbers.size(); ++n)
            ASSERT_EQ(numbers[n], numbers[n - 1] + 1) << "writer " << writer << " lost a line";
    }
}

// Log files every process writes at once: each opening appends where the file ends by then.
TEST(SharedFileWin32, WritersShareTheFile) {
    TemporaryFolder folder;
    const std::string path = folder / "server.log";
    auto first = platform::SharedFile::OpenForWriting(path);
    auto second = platform::SharedFile::OpenForWriting(path);
    first->SeekToEnd();
    EXPECT_TRUE(first->Write("one\n"));
    second->SeekToEnd();
    EXPECT_TRUE(second->Write("two\n"));
    EXPECT_EQ(platform::ReadWholeFile(path), "one\ntwo\n");
    EXPECT_THROW(platform::SharedFile::OpenForWriting(folder / "missing\\server.log"), platform::Error);
}

}  // namespace
