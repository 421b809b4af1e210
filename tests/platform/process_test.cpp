#include "platform/process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "other_user.h"
#include "platform/error.h"
#include "test_support.h"
#include "texts/failure_text.h"

namespace {

std::string ReadAll(platform::Process& process) {
    std::string output;
    char buffer[7];  // small on purpose: lines arrive in pieces
    while (std::size_t got = process.ReadOutput(buffer, sizeof buffer)) output.append(buffer, got);
    return output;
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    auto process = platform::Process::Start(
        {"/bin/sh",
         {"sh", "-c", "printf '%s|' \"$@\"; echo; echo err >&2; exit 3", "sh", "a b", "$HOME", "-x;ls"},
         {}});
    EXPECT_EQ(ReadAll(*process), "a b|$HOME|-x;ls|\nerr\n");
    EXPECT_EQ(process->Wait(), 3);
}

TEST(Process, EnvironmentIsAddedAndReplaced) {
    auto process = platform::Process::Start(
        {"/bin/sh", {"sh", "-c", "echo \"$ISC_PASSWORD/$HOME\""}, {{"ISC_PASSWORD", "s3cret"}, {"HOME", "/h"}}});
    EXPECT_EQ(ReadAll(*process), "s3cret//h\n");
    EXPECT_EQ(process->Wait(), 0);
}

// The tool sees the low priority from its first instruction on, and hands it to what it starts;
// without it, the tool runs as we do.
TEST(Process, LowPriorityReachesTheProgramAndItsChildren) {
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || ours >= 10) GTEST_SKIP() << "this test runs at low priority already";
    const std::string show = "nice; ionice; sh -c 'nice; ionice'";
    auto low = platform::Process::Start({"/bin/sh", {"sh", "-c", show}, {}, true});
    const std::string lowered = "10\nbest-effort: prio 7\n";
    EXPECT_EQ(ReadAll(*low), lowered + lowered);
    EXPECT_EQ(low->Wait(), 0);
    auto normal = platform::Process::Start({"/bin/sh", {"sh", "-c", "nice"}, {}, false});
    EXPECT_EQ(ReadAll(*normal), std::to_string(ours) + "\n");
    EXPECT_EQ(normal->Wait(), 0);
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

namespace {

bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close == std::string::npos || text.compare(close + 1, 3, " Z ") == 0;
}

TEST(Process, AChildDiesWithAProgramKilledOutright) {
    // A program that starts a silent, long child and is then killed with no chance to stop it.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t program = ::fork();
    if (program == 0) {
        auto child = platform::Process::Start({"/bin/sleep", {"sleep", "300"}, {}});
        pid_t id = child->Id();
        [[maybe_unused]] auto written = ::write(pipeFds[1], &id, sizeof id);
        ::pause();
        ::_exit(0);
    }
    pid_t child = 0;
    ASSERT_EQ(::read(pipeFds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 120000 && !(gone = Gone(child)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(gone) << "the child outlived the program that started it";
    if (!gone) ::kill(child, SIGKILL);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(Process, AProgramThatCannotBeRunSaysWhy) {
    testing_support::TemporaryFolder folder;
    testing_support::WriteFile(folder / "gbak", "#!/bin/sh\n");  // not executable
    try {
        platform::Process::Start({folder / "gbak", {"gbak"}, {}});
        FAIL();
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error), "Cannot start " + folder / "gbak" + ": Permission denied");
    }
}

TEST(Process, ARefusedInterruptionIsAnError) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // The program itself, not a shell that might be between two commands when the signal comes; it
    // runs once Start returns.
    auto process = platform::Process::Start({"/bin/sleep", {"sleep", "30"}, {}});
    // Another user may not signal this user's tool: that is an error, not "nothing to stop".
    std::string answer =
        platform_testing::AsOtherUser([&] { return std::string(process->Interrupt() ? "sent" : "nothing to stop"); });
    EXPECT_EQ(answer.rfind("error: Cannot signal", 0), 0u) << answer;
    EXPECT_TRUE(process->Interrupt());
    EXPECT_NE(process->Wait(), 0);
}

}  // namespace
