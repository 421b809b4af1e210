// Child processes on Windows, with echo_child.exe (beside this program) as the child: what reaches
// it through the command line and the environment, what comes back through the pipe, and that a
// cancel, the Process object's end or our own death takes the child and what it started along.

#include "platform/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "echo_child_runner.h"

#include "platform/error.h"
#include "platform/process_info.h"
#include "platform/user_folders.h"
#include "platform/win32/handle.h"
#include "texts/failure_text.h"

namespace {

using wintest::Child;
using wintest::ReadAll;
using wintest::ReadLine;
using wintest::StartChild;

// A process to wait for by its id; the wait fails the test rather than hang it.
class Watched {
public:
    explicit Watched(std::uint32_t id) : handle_(::OpenProcess(SYNCHRONIZE, FALSE, id)) {}
    bool Valid() const { return handle_.Valid(); }
    bool Ends() const { return ::WaitForSingleObject(handle_.Get(), 60000) == WAIT_OBJECT_0; }

private:
    platform::win32::Handle handle_;
};

std::uint32_t IdAfter(const std::string& line, const std::string& word) {
    return line.rfind(word + " ", 0) == 0 ? static_cast<std::uint32_t>(std::stoul(line.substr(word.size() + 1))) : 0;
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
};
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ArgumentsReachTheChild : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentsReachTheChild, ExactlyAsGiven) {
    std::vector<std::string> arguments{"args"};
    std::string expected;
    for (const auto& argument : GetParam().arguments) {
        arguments.push_back(argument);
        expected += argument + "|";
    }
    auto process = StartChild(arguments);
    EXPECT_EQ(ReadAll(*process), expected + "\nerr\n");
    EXPECT_EQ(process->Wait(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsReachTheChild,
    ::testing::Values(ArgumentCase{"Plain", {"gbak", "-b", "-user", "SYSDBA"}},
                      ArgumentCase{"Spaces", {"c:\\Program Files\\base.fdb", " lead", "trail ", "tab\there"}},
                      ArgumentCase{"Empty", {"", "x", "", ""}},
                      ArgumentCase{"Quotes", {"\"", "say \"hi\"", "\"\"", "a\"b"}},
                      ArgumentCase{"BackslashesBeforeQuotes", {"a\\\"b", "a\\\\\"b", "\\\"", "\\\\\"\\\\"}},
                      ArgumentCase{"TrailingBackslashes",
                                   {"c:\\backup\\", "with space\\", "two\\\\", "\\\\server\\share\\"}},
                      ArgumentCase{"NoShell", {"%PATH%", "a&b", "x|y", "<in", "^caret", "-x;ls"}},
                      ArgumentCase{"NotAscii", {"ação", "Überprüfung", "日本"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Win32Process, EnvironmentIsAddedAndReplacedWithoutRegardToCase) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"FABRANO_TEST_OURS", L"kept"));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"FABRANO_TEST_REPLACED", L"old"));
    auto process = StartChild({"env", "ISC_PASSWORD", "FABRANO_TEST_OURS", "FABRANO_TEST_REPLACED", "SystemRoot"},
                              {{"ISC_PASSWORD", "s3 cret"}, {"fabrano_test_replaced", "new"}});
    // SystemRoot stays: a child without it cannot even load its libraries.
    wchar_t systemRoot[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"SystemRoot", systemRoot, MAX_PATH);
    EXPECT_EQ(ReadAll(*process),
              "s3 cret|kept|new|" + platform::win32::Narrow(std::wstring_view(systemRoot, length)) + "|\n");
    EXPECT_EQ(process->Wait(), 0);
    ::SetEnvironmentVariableW(L"FABRANO_TEST_OURS", nullptr);
    ::SetEnvironmentVariableW(L"FABRANO_TEST_REPLACED", nullptr);
}

bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The child and what it starts run below normal; without the option, as we do. (Wine gives a
// process's class to none of its children.)
TEST(Win32Process, LowPriorityReachesTheProgramAndItsChildren) {
    const std::string below = std::to_string(BELOW_NORMAL_PRIORITY_CLASS) + "\n";
    auto low = StartChild({"priority"}, {}, true);
    const std::string seen = ReadAll(*low);
    EXPECT_EQ(seen.substr(0, below.size()), below);
    if (!UnderWine()) {
        EXPECT_EQ(seen, below + below);
    }
    EXPECT_EQ(low->Wait(), 0);
    const std::string ours = std::to_string(::GetPriorityClass(::GetCurrentProcess())) + "\n";
    auto normal = StartChild({"priority"});
    EXPECT_EQ(ReadAll(*normal), ours + ours);
    EXPECT_EQ(normal->Wait(), 0);
}

// A name nothing has in the temporary folder.
std::string Missing(const char* extension) {
    return platform::TemporaryFolder() + "\\fabrano-test-" + std::to_string(::GetCurrentProcessId()) + "-gbak" +
           extension;
}

TEST(Win32Process, AMissingProgramIsAnErrorOfItsKind) {
    const std::string program = Missing(".exe");
    try {
        platform::Process::Start({program, {"gbak"}, {}});
        FAIL();
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error).rfind("Cannot start " + program + ": ", 0), 0u) << error.what();
        EXPECT_EQ(error.Kind(), platform::ErrorKind::NotFound);
        EXPECT_EQ(error.SystemCode(), ERROR_FILE_NOT_FOUND);
    }
}

// Windows would run a batch file through its command interpreter: a shell, with its own quoting.
TEST(Win32Process, ABatchFileIsNotStarted) {
    EXPECT_THROW(platform::Process::Start({Missing(".cmd"), {"gbak"}, {}}), platform::Error);
}

// As the run cancels: interrupt, then quit. The grandchild holds the pipe too; the pipe closes only
// when it is gone as well.
TEST(Win32Process, ACancelEndsTheChildAndWhatItStarted) {
    auto process = StartChild({"sleep-with-grandchild"});
    const std::uint32_t grandchildId = IdAfter(ReadLine(*process), "started");
    ASSERT_NE(grandchildId, 0u);
    Watched grandchild(grandchildId);
    ASSERT_TRUE(grandchild.Valid());
    ASSERT_TRUE(process->Interrupt());
    process->Quit();  // the interrupt may have ended the job already
    EXPECT_NE(process->Wait(), 0);
    EXPECT_EQ(ReadAll(*process), "");
    EXPECT_TRUE(grandchild.Ends());
    EXPECT_FALSE(process->Interrupt());
    EXPECT_FALSE(process->Quit());
}

// A cancel that comes while the tool starts sends the interrupt alone: that must end it too.
TEST(Win32Process, AnInterruptAloneEndsTheChild) {
    auto process = StartChild({"sleep-with-grandchild"});
    ASSERT_NE(IdAfter(ReadLine(*process), "started"), 0u);
    ASSERT_TRUE(process->Interrupt());
    EXPECT_NE(process->Wait(), 0);
    EXPECT_EQ(ReadAll(*process), "");
}

TEST(Win32Process, TheChildAndWhatItStartedEndWithTheProcessObject) {
    auto process = StartChild({"sleep-with-grandchild"});
    Watched child(static_cast<std::uint32_t>(process->Id()));
    Watched grandchild(IdAfter(ReadLine(*process), "started"));
    ASSERT_TRUE(child.Valid());
    ASSERT_TRUE(grandchild.Valid());
    process.reset();
    EXPECT_TRUE(child.Ends());
    EXPECT_TRUE(grandchild.Ends());
}

// A program killed outright cannot stop its child: the job's last handle goes with it, and the job
// ends the child.
TEST(Win32Process, AChildDiesWithAProgramKilledOutright) {
    auto program = StartChild({"start-child"});
    Watched child(IdAfter(ReadLine(*program), "child"));
    ASSERT_TRUE(child.Valid());
    HANDLE killer = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(program->Id()));
    ASSERT_NE(killer, nullptr);
    ASSERT_TRUE(::TerminateProcess(killer, 9));
    ::CloseHandle(killer);
    EXPECT_EQ(program->Wait(), 9);
    EXPECT_TRUE(child.Ends()) << "the child outlived the program that started it";
}

TEST(Win32Process, ClosingTheOutputDoesNotKeepTheChildWaiting) {
    auto process = StartChild({"flood"});
    process->CloseOutput();
    EXPECT_EQ(process->Wait(), 4);  // a write failed instead of blocking
}

}  // namespace
