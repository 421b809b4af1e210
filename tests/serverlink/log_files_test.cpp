/*
 * Tests the serverlink log writer against a fixed clock and a temporary folder. Each WriteLog call
 * is expected to append a line to an hourly file named from the prefix "serverlink_tests", the log
 * name, "log_" and a yymmdd_hh stamp, and to echo that line to the shared monitor. Once a log's
 * files pass LogMaxTotal, its older files are expected to be purged. Before each test the fixture
 * sets the globals LogFolder, LogLevel and LogMaxTotal and installs a RecordingMonitor, and it
 * resets them afterwards. Purge limits run as parameter cases, and fork-based tests check that
 * processes sharing a log neither interleave lines nor block on a dead owner's mutex.
 */
#include "serverlink/log_files.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/process_info.h"
#include "serverlink/shared_mon.h"
#include "test_support.h"

using namespace serverlink;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;

namespace {

// Builds a DateTime from calendar fields; a failed encoding fails the calling test and returns 0.
platform::DateTime At(int year, int month, int day, int hour, int minute, int second = 0, int millisecond = 0) {
    platform::DateTime value = 0;
    EXPECT_TRUE(platform::TryEncodeDateTime({year, month, day, hour, minute, second, millisecond}, value));
    return value;
}

// Collects every line handed to the shared monitor so tests can compare them with the file
// contents.
class RecordingMonitor : public ISharedMon {
public:
    void WriteLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Each test writes into a fresh folder at a fixed time; the level and limit go back afterwards.
class LogFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFolder_ = LogFolder;
        // The folder ends with the separator; the Retry test's replacement folder "missing/" does
        // the same.
        LogFolder = folder.Path() + testing_support::kSeparator;
        LogLevel = 1;
        LogMaxTotal = 1048576;
        // 2024-03-02 09:05:03.007 gives the stamp 240302_09 and the line time "03/02/24
        // 09:05:03:007" expected throughout.
        SetTime(At(2024, 3, 2, 9, 5, 3, 7));
        monitor = std::make_shared<RecordingMonitor>();
        SetSharedMon(monitor);
    }
    void TearDown() override {
        LogFolder = savedFolder_;
        LogLevel = 0;
        LogMaxTotal = 1048576;
        platform::SetClockForTesting({});
        SetSharedMon(nullptr);
    }
    void SetTime(platform::DateTime value) {
        platform::SetClockForTesting([value] { return value; });
    }
    // A log file of the test program, named by its stamp, of the given size.
    std::string MakeLogFile(const std::string& logName, const std::string& stamp, std::uintmax_t size) {
        // E.g. logName "P1" and stamp "240302_06" give serverlink_testsP1log_240302_06.txt, the
        // same pattern WriteLog is expected to produce.
        std::string path = folder / ("serverlink_tests" + logName + "log_" + stamp + ".txt");
        { std::ofstream(path.c_str()); }
        std::error_code error;
        // Extending an empty file gives it the size the purge counts without writing any real
        // content.
        std::filesystem::resize_file(path, size, error);
        EXPECT_FALSE(error) << error.message();
        return path;
    }

    TemporaryFolder folder;
    std::shared_ptr<RecordingMonitor> monitor;

private:
    std::string savedFolder_;
};

TEST_F(LogFilesTest, LevelZeroCreatesTheLogButWritesNothing) {
    LogLevel = 0;
    WriteLog("nothing", "LevelZero");
    // The log object exists even though nothing was written, so level 0 suppresses only the
    // output.
    TLogClass* log = FindLog("LevelZero");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->LogName(), "LevelZero");
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    EXPECT_TRUE(monitor->lines.empty());
}

TEST_F(LogFilesTest, LineFormatAndHourlyFileName) {
    WriteLog("hello \"world\"\\", "Format");
    std::string file = folder / "serverlink_testsFormatlog_240302_09.txt";
    // The file line is thread id, then month/day/year and hh:mm:ss:mmm, then the text unchanged,
    // ended by CR LF; quotes and backslashes are written unescaped.
    EXPECT_EQ(ReadFile(file),
              std::to_string(platform::CurrentThreadId()) + " 03/02/24 09:05:03:007 hello \"world\"\\\r\n");
    ASSERT_EQ(monitor->lines.size(), 1u);
    EXPECT_EQ(monitor->lines[0], "03/02/24 09:05:03:007 hello \"world\"\\");  // no thread id
}

TEST_F(LogFilesTest, EmptyLogNameIsTheDefaultLog) {
    // The last millisecond of 14 o'clock still lands in the _14 file.
    SetTime(At(2024, 1, 31, 14, 59, 59, 999));
    WriteLog("x", "");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"serverlink_testslog_240131_14.txt"});
}

TEST_F(LogFilesTest, EmptyTextCreatesTheFileButNoLine) {
    // The file is made, but an empty text adds no line to it, while the monitor still gets the
    // time and a trailing space.
    WriteLog("", "Empty");
    EXPECT_EQ(ReadFile(folder / "serverlink_testsEmptylog_240302_09.txt"), "");
    ASSERT_EQ(monitor->lines.size(), 1u);
    EXPECT_EQ(monitor->lines[0], "03/02/24 09:05:03:007 ");
}

TEST_F(LogFilesTest, LogsHaveTheirOwnFilesAndMutexes) {
    WriteLog("to A", "A");
    WriteLog("to B", "B");
    WriteLog("again A", "A");
    EXPECT_EQ(FolderNames(folder.Path()),
              (std::vector<std::string>{"serverlink_testsAlog_240302_09.txt", "serverlink_testsBlog_240302_09.txt"}));
    EXPECT_NE(ReadFile(folder / "serverlink_testsAlog_240302_09.txt").find("again A\r\n"), std::string::npos);
    // "to B" does not end in "A", so any hit here would mean that a line of log A went into B's
    // file.
    EXPECT_EQ(ReadFile(folder / "serverlink_testsBlog_240302_09.txt").find("A\r\n"), std::string::npos);
    EXPECT_EQ(LogMutexName("A"), "ZOP_LOG_MUTEX_1A");
    EXPECT_EQ(LogMutexName("B"), "ZOP_LOG_MUTEX_1B");
}

TEST_F(LogFilesTest, AppendsToAFileAnotherWriterStarted) {
    std::string path = MakeLogFile("Append", "240302_09", 0);
    testing_support::WriteFile(path, "earlier line\r\n");
    WriteLog("mine", "Append");
    std::string content = ReadFile(path);
    // rfind from position 0 matches only at the start, so the earlier writer's line must stay
    // first and untouched.
    EXPECT_EQ(content.rfind("earlier line\r\n", 0), 0u);
    EXPECT_NE(content.find(" mine\r\n"), std::string::npos);
}

// Three files of one log, oldest first, then a write: which of them the purge keeps.
struct PurgeCase {
    // The case name, also used as the test's name by the instantiation's name function.
    const char* name;
    const char* logName;
    std::vector<std::pair<const char*, off_t>> files;  // stamp and size
    // Parallel to files: kept[i] says whether files[i] must still exist after the write.
    std::vector<bool> kept;
};
void PrintTo(const PurgeCase& c, std::ostream* out) { *out << c.name; }

class LogPurge : public LogFilesTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(LogPurge, KeepsTheNewestFilesWithinTheLimit) {
    std::vector<std::string> paths;
    for (const auto& [stamp, size] : GetParam().files) paths.push_back(MakeLogFile(GetParam().logName, stamp, size));
    // The write at 09 o'clock is what triggers the purge of the three older files.
    WriteLog("x", GetParam().logName);
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(platform::FileExists(paths[i]), GetParam().kept[i]) << paths[i];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogPurge,
    ::testing::Values(PurgeCase{"DeletesOnlyTheOldestOfThreeFiles",
                                "P1",
                                {{"240302_06", 600000}, {"240302_07", 500000}, {"240302_08", 300000}},
                                {false, true, true}},
                      PurgeCase{"KeepsALargeNewestFileAndDeletesTheRest",
                                "P2",
                                {{"240301_23", 100}, {"240302_07", 200}, {"240302_08", 2000000}},
                                {false, false, true}},
                      PurgeCase{"AtExactlyTheLimitDeletesNothing",
                                "P3",
                                {{"240302_06", 524288}, {"240302_07", 262144}, {"240302_08", 262144}},
                                {true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFilesTest, PurgeLeavesOtherLogsAlone) {
    // Over the limit on its own, but belonging to another log name, so P4's purge must not count
    // or delete it.
    auto other = MakeLogFile("Other", "240302_06", 2000000);
    auto mine = MakeLogFile("P4", "240302_06", 2000000);
    auto mineNewer = MakeLogFile("P4", "240302_07", 10);
    WriteLog("x", "P4");
    EXPECT_TRUE(platform::FileExists(other));
    EXPECT_FALSE(platform::FileExists(mine));
    EXPECT_TRUE(platform::FileExists(mineNewer));
}

TEST_F(LogFilesTest, NewHourOpensANewFileAfterPurging) {
    LogMaxTotal = 1000;
    SetTime(At(2024, 3, 2, 10, 59, 59, 500));
    WriteLog("last of ten", "Hour");
    // Made after the 10 o'clock file was opened, so only the purge run on switching to 11 o'clock
    // can remove it (2000 > 1000).
    auto older = MakeLogFile("Hour", "240302_08", 2000);  // appears while the 10 o'clock file is open
    SetTime(At(2024, 3, 2, 11, 0, 0, 0));
    WriteLog("first of eleven", "Hour");
    EXPECT_FALSE(platform::FileExists(older));
    EXPECT_NE(ReadFile(folder / "serverlink_testsHourlog_240302_10.txt").find("last of ten"), std::string::npos);
    EXPECT_NE(ReadFile(folder / "serverlink_testsHourlog_240302_11.txt").find("first of eleven"), std::string::npos);
}

TEST_F(LogFilesTest, AFileThatCannotBeOpenedRaisesAndIsRetried) {
    LogFolder = folder / "missing/";
    // With LogFolder pointing to a folder that does not exist, the open fails and WriteLog is
    // expected to throw.
    EXPECT_THROW(WriteLog("x", "Retry"), platform::Error);
    // No file name is kept after the failure, so the next write tries to open the file again
    // rather than treating the log as open.
    EXPECT_EQ(FindLog("Retry")->CurrentFileName(), "");
    testing_support::MakeFolders(folder / "missing");
    WriteLog("y", "Retry");
    EXPECT_NE(ReadFile(folder / "missing/serverlink_testsRetrylog_240302_09.txt").find(" y\r\n"), std::string::npos);
}

// Children made with fork: POSIX alone.
#ifndef _WIN32
TEST_F(LogFilesTest, LinesOfTwoProcessesNeverInterleave) {
    constexpr int kLines = 400;
    std::vector<pid_t> children;
    for (char letter : {'A', 'B', 'C'}) {
        // Each child writes 400 lines of 300 copies of its own letter; _exit ends it without
        // returning into the test framework, which would otherwise run the remaining tests a
        // second time in the child.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string text(300, letter);
            for (int i = 0; i < kLines; ++i) WriteLog(text, "Shared");
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream content(ReadFile(folder / "serverlink_testsSharedlog_240302_09.txt"));
    // getline drops only the LF, so each line must match in full, ending in CR; a line mixing two
    // writers' letters fails here.
    std::regex line(R"(\d+ 03/02/24 09:05:03:007 (A{300}|B{300}|C{300})\r)");
    std::map<char, int> counts;
    std::string text;
    while (std::getline(content, text)) {
        ASSERT_TRUE(std::regex_match(text, line)) << text.substr(0, 80);
        // The second-to-last character is the last letter before the CR, which identifies the
        // writing child.
        ++counts[text[text.size() - 2]];
    }
    EXPECT_EQ(counts['A'], kLines);
    EXPECT_EQ(counts['B'], kLines);
    EXPECT_EQ(counts['C'], kLines);
}

TEST(LogMutexTest, AnOwnerThatDiedDoesNotBlockTheNext) {
    // The process id in the name keeps concurrent or earlier runs from sharing the mutex.
    std::string name = "fabrano-test-died-" + std::to_string(::getpid());
    TMutex mutex(name);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TMutex child(name);
        child.Acquire();
        ::_exit(0);  // ends holding it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If a dead owner still held the mutex, this Acquire would hang the test instead of returning.
    mutex.Acquire();
    mutex.Release();
    mutex.Acquire();  // and it is an ordinary mutex again
    mutex.Release();
}

#endif

}  // namespace
