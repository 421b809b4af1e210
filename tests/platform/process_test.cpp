#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace {

std::string ReadAll(platform::Process& process) {
    std::string output;
    char buffer[7];  // small on purpose: lines arrive in pieces
    while (std::size_t got = process.ReadOutput(buffer, sizeof buffer)) output.append(buffer, got);
    return output;
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    auto process = platform::Process::Start(
        {"/bin/sh", {"sh", "-c", "printf '%s|' \"$@\"; echo; echo err >&2; exit 3", "sh", "a b", "$HOME", "-x;ls"}, {}});
    EXPECT_EQ(ReadAll(*process), "a b|$HOME|-x;ls|\nerr\n");
    EXPECT_EQ(process->Wait(), 3);
}

TEST(Process, EnvironmentIsAddedAndReplaced) {
    auto process = platform::Process::Start(
        {"/bin/sh", {"sh", "-c", "echo \"$ISC_PASSWORD/$HOME\""}, {{"ISC_PASSWORD", "s3cret"}, {"HOME", "/h"}}});
    EXPECT_EQ(ReadAll(*process), "s3cret//h\n");
    EXPECT_EQ(process->Wait(), 0);
}

TEST(Process, MissingProgramIsAnError) {
    EXPECT_THROW(platform::Process::Start({"/nonexistent/gbak", {"gbak"}, {}}), platform::Error);
}

TEST(Process, InterruptReachesTheWholeGroup) {
    // The shell's pipeline children hold the output pipe too; the interruption must stop them all.
    auto process = platform::Process::Start({"/bin/sh", {"sh", "-c", "echo started; sleep 30 | cat"}, {}});
    char buffer[16];
    ASSERT_GT(process->ReadOutput(buffer, sizeof buffer), 0u);
    ASSERT_TRUE(process->Interrupt());
    EXPECT_TRUE(process->Quit());
    EXPECT_NE(process->Wait(), 0);
    EXPECT_EQ(ReadAll(*process), "");  // the pipe closes: the grandchild is gone too
    EXPECT_FALSE(process->Interrupt());
}

}  // namespace
