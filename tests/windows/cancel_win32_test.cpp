// A cancel under Windows: the stand-in gbak.exe, holding its half-written backup open, is ended
// with whatever it started, and lets go of the file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ibman/thread_copy.h"
#include "platform/main_thread_queue.h"
#include "test_support.h"

namespace {

TEST(CancelOnWindows, EndsTheToolAndFreesTheBackupItHeld) {
    testing_support::TemporaryFolder folder;
    const std::string tool = folder / "gbak.exe";
    std::filesystem::copy_file(testing_support::BinaryFolder() + "\\stand-in\\gbak.exe", tool);
    testing_support::WriteFile(folder / "hold", "");
    const std::string backup = folder / "CORVANTA.GBK";

    ibman::TThreadCopy worker;
    worker.ToolPath = tool;
    worker.Arguments = {tool, "-b", "CORVANTA.FDB", backup};
    std::vector<std::string> lines;
    bool ended = false;
    worker.AddLine = [&](const std::string& line) { lines.push_back(line); };
    worker.OnTerminate = [&] { ended = true; };
    worker.Start();
    // The tool writes the start of its backup before its first line.
    while (lines.empty()) platform::ProcessMessages(std::chrono::milliseconds(30));
    EXPECT_TRUE(worker.Cancel());
    while (!ended) platform::ProcessMessages(std::chrono::milliseconds(30));
    EXPECT_EQ(worker.ExitCode, -1);
    EXPECT_EQ(lines.front(), "gbak:readied database");
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(backup, error)) << "still held: " << error.message();
}

}  // namespace
