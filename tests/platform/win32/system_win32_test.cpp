// The smaller Windows concepts: handing a run over to another program, the local clock's two
// directions, the user's folders and where the settings are looked for, the launch lock, processors
// and thread priority.

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include "current_user.h"
#include "echo_child_runner.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/instance_rendezvous.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "platform/processors.h"
#include "platform/thread_priority.h"
#include "platform/user_folders.h"
#include "platform/win32/handle.h"
#include "test_support.h"

namespace {

using wintest::UserSid;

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
    // The test's folder is the user's to write and no one else's (Wine runs as root): the settings
    // stay beside it.
    const std::string program = platform::CurrentProgramPath();
    EXPECT_EQ(platform::DefaultSettingsFile("config.ini"),
              program.substr(0, program.find_last_of('\\') + 1) + "config.ini");
    EXPECT_EQ(platform::LibraryFileName("dzip32"), "DZIP32.DLL");
}

// Makes a folder or an empty file and gives it the access list given as text; false when the system
// refuses. Set after the making, as Wine sets the Unix mode to match then and not at creation.
bool MakeWithAccess(const std::string& path, const std::string& access, bool folder) {
    const std::wstring wide = platform::win32::Wide(path);
    if (folder && !::CreateDirectoryW(wide.c_str(), nullptr)) return false;
    platform::win32::Handle made(::CreateFileW(wide.c_str(), READ_CONTROL | WRITE_DAC | (folder ? 0 : GENERIC_WRITE), 0,
                                               nullptr, folder ? OPEN_EXISTING : CREATE_NEW,
                                               folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!made.Valid() || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(platform::win32::Wide(access).c_str(),
                                                                                 SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    const bool set = ::SetKernelObjectSecurity(
                         made.Get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor) != 0;
    ::LocalFree(descriptor);
    return set;
}

constexpr char kSettingsProbe[] = "FABRANO_TEST_SETTINGS_PROBE";
constexpr char kSettingsTest[] = "Win32UserFolders.SettingsBesideTheProgramOnlyWhereNoOtherUserCouldPutThem";

// A copy of this program in a folder everyone may write to (as one made right under C:\ is) must
// not take a config.ini found there, which another user could have put there to choose where the
// backups go: it looks in the user's own folder. Beside the program only what the user alone (and
// the system) could have made or changed. Each case runs a copy of this test, which then only says
// where it looks.
TEST(Win32UserFolders, SettingsBesideTheProgramOnlyWhereNoOtherUserCouldPutThem) {
    if (!platform::EnvironmentValue(kSettingsProbe).empty()) {
        std::cout << "settings=" << platform::DefaultSettingsFile("config.ini") << std::endl;
        return;
    }
    const std::string me = UserSid();
    ASSERT_FALSE(me.empty());
    const std::string everyone = "D:P(A;OICI;FA;;;WD)";
    const std::string usersAlone = "D:P(A;OICI;FA;;;" + me + ")";
    struct Case {
        const char* what;
        std::string folder;
        std::string file;  // the config.ini's access list; none when empty
        bool beside;
    };
    const std::vector<Case> cases = {
        {"open folder, no file", everyone, "", false},
        {"open folder, file open as the folder", everyone, everyone, false},
        {"open folder, file the user's alone", everyone, usersAlone, true},
        {"the user's folder, no file", usersAlone, "", true},
        {"the user's folder, file open to everyone", usersAlone, everyone, false},
    };
    testing_support::TemporaryFolder temporary;
    const std::string self = platform::CurrentProgramPath();
    int round = 0;
    for (const Case& c : cases) {
        const std::string folder = temporary / std::to_string(++round);
        ASSERT_TRUE(MakeWithAccess(folder, c.folder, true)) << c.what;
        const std::string program = folder + "\\platform_tests.exe";
        ASSERT_TRUE(::CopyFileW(platform::win32::Wide(self).c_str(), platform::win32::Wide(program).c_str(), TRUE))
            << c.what;
        if (!c.file.empty()) {
            ASSERT_TRUE(MakeWithAccess(folder + "\\config.ini", c.file, false)) << c.what;
        }
        auto probe = platform::Process::Start(
            {program, {program, std::string("--gtest_filter=") + kSettingsTest}, {{kSettingsProbe, "1"}}});
        const std::string output = ReadAll(*probe);
        EXPECT_EQ(probe->Wait(), 0) << c.what << ": " << output;
        const std::size_t at = output.find("settings=");
        ASSERT_NE(at, std::string::npos) << c.what << ": " << output;
        const std::string chosen = output.substr(at + 9, output.find_first_of("\r\n", at) - at - 9);
        EXPECT_EQ(chosen, c.beside ? folder + "\\config.ini" : platform::UserConfigFolder() + "\\config.ini") << c.what;
    }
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
