// The smaller Windows concepts: handing a run over to another program, the local clock's two
// directions, the user's folders, the launch lock, processors and thread priority.

#include <windows.h>

#include <gtest/gtest.h>

#include "echo_child_runner.h"

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/dynamic_library.h"
#include "platform/instance_rendezvous.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "platform/processors.h"
#include "platform/thread_priority.h"
#include "platform/user_folders.h"
#include "platform/win32/handle.h"

namespace {

using wintest::Child;
using wintest::ReadAll;
using wintest::ReadLine;
using wintest::StartChild;

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(platform::win32::Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program handed over to gets the arguments and the standard handles, and its exit code is
// the one the first program ends with.
TEST(Win32ProgramHandover, TheProgramHandedOverToEndsTheRun) {
    auto process = platform::Process::Start({Child(), {Child(), "hand-over", "args", "a b", "", "c\\\"d\\"}, {}});
    EXPECT_EQ(ReadAll(*process), "a b||c\\\"d\\|\nerr\n");
    EXPECT_EQ(process->Wait(), 3);
}

// Each moment's local time, taken back through the offset of that local time, gives the moment:
// the two conversions follow the same rules of the zone, summer time included.
TEST(Win32LocalTime, LocalTimeAndUtcOffsetAgreeAroundTheYear) {
    for (int year : {1999, 2015, 2024}) {
        for (int month = 1; month <= 12; ++month) {
            platform::DateTimeParts utc{year, month, 10, 12, 0, 0, 0};
            platform::DateTime utcValue = 0;
            ASSERT_TRUE(platform::TryEncodeDateTime(utc, utcValue));
            const auto seconds = static_cast<std::int64_t>(std::llround((utcValue - 25569.0) * 86400.0));
            const auto local = platform::LocalTimeOf(seconds);
            ASSERT_TRUE(local);
            platform::DateTime localValue = 0;
            ASSERT_TRUE(platform::TryEncodeDateTime(*local, localValue));
            const int offset = platform::UtcOffsetMinutes(localValue);
            EXPECT_EQ(std::llround((localValue - utcValue) * 1440.0), offset) << year << "-" << month;
        }
    }
    EXPECT_FALSE(platform::LocalTimeOf(-20000000000LL));  // before 1601
    EXPECT_TRUE(platform::LocalTimeOf(0));
}

TEST(Win32UserFolders, TheToolsFoldersAreInTheUsersProfile) {
    const std::string config = platform::UserConfigFolder();
    const std::string state = platform::UserStateFolder();
    EXPECT_TRUE(config.ends_with("\\fabrano")) << config;
    EXPECT_TRUE(state.ends_with("\\fabrano")) << state;
    EXPECT_NE(config, state);  // roaming and local
    EXPECT_EQ(platform::UserLockFolder(), state);
    EXPECT_TRUE(IsFolder(state));
    EXPECT_EQ(platform::UserRuntimeFolder(), state);
    const std::string temporary = platform::TemporaryFolder();
    EXPECT_FALSE(temporary.ends_with("\\")) << temporary;
    EXPECT_TRUE(IsFolder(temporary)) << temporary;
    // The test's folder is the user's to write (Wine runs as root): the settings stay beside it.
    const std::string program = platform::CurrentProgramPath();
    EXPECT_EQ(platform::DefaultSettingsFile("config.ini"),
              program.substr(0, program.find_last_of('\\') + 1) + "config.ini");
    EXPECT_EQ(platform::LibraryFileName("dzip32"), "DZIP32.DLL");
}

// A second launch at the same meeting point waits until the first lets it go.
TEST(Win32InstanceRendezvous, OneLaunchAtATimeDecides) {
    const std::string name = "test-" + std::to_string(platform::CurrentProcessId());
    auto first = std::make_unique<platform::InstanceRendezvous>(name);
    EXPECT_TRUE(first->SocketPath().starts_with("\\\\.\\pipe\\fabrano-S-")) << first->SocketPath();
    EXPECT_TRUE(first->SocketPath().ends_with("-" + name)) << first->SocketPath();
    first->ClearLeftSocket();
    std::atomic<bool> released{false};
    bool waited = false;
    std::thread second([&] {
        platform::InstanceRendezvous later(name);
        waited = released;
    });
    released = true;
    first.reset();
    second.join();
    EXPECT_TRUE(waited);
    ::DeleteFileW(platform::win32::Wide(platform::UserRuntimeFolder() + "\\" + name + ".lock").c_str());
}

TEST(Win32Processors, ConfinedToOneProcessorTheProcessUsesOne) {
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask));
    EXPECT_GE(platform::UsableProcessors(), 1);
    EXPECT_LE(platform::UsableProcessors(), static_cast<int>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    const DWORD_PTR lowest = processMask & (~processMask + 1);
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest));
    EXPECT_EQ(platform::UsableProcessors(), 1);
    ::SetProcessAffinityMask(::GetCurrentProcess(), processMask);
}

// The calling thread steps back (background mode, or where that is refused, the lowest priority),
// never up from where it was; other threads keep theirs.
TEST(Win32ThreadPriority, LowersOnlyTheCallingThreadAndNeverRaisesIt) {
    for (int start : {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_IDLE}) {
        int after = 0;
        bool background = false;
        std::thread thread([&] {
            ::SetThreadPriority(::GetCurrentThread(), start);
            platform::LowerThisThreadPriority();
            after = ::GetThreadPriority(::GetCurrentThread());
            // Already in background mode, a thread is refused it again.
            background =
                !::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN) && ::GetLastError() == 400;
        });
        thread.join();
        const int lowered = start == THREAD_PRIORITY_IDLE ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_LOWEST;
        EXPECT_TRUE(background || after <= lowered) << start << " became " << after;
    }
    EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

}  // namespace
