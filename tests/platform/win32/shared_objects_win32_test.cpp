// The objects processes share on Windows, each met from another process (echo_child.exe beside
// this program): an event reached by process id and token, a mutex its owner abandoned, a block of
// shared memory, a named event whose owner was killed.

#include <windows.h>

#include <gtest/gtest.h>

#include "echo_child_runner.h"

#include "platform/error.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/process_event.h"
#include "platform/process_info.h"
#include "platform/shared_memory.h"
#include "platform/win32/handle.h"

namespace {

using wintest::Child;
using wintest::ReadAll;
using wintest::ReadLine;
using wintest::StartChild;

// Names of this run alone: objects of an earlier run that failed midway must not meet these.
std::string UniqueName(const char* what) {
    return std::string("fabrano-test-") + what + "-" + std::to_string(platform::CurrentProcessId());
}

std::string ErrorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(Win32ProcessEvent, AnotherProcessSetsItByIdAndToken) {
    auto event = platform::ProcessEvent::Create();
    EXPECT_FALSE(event->Wait(0));
    auto setter =
        StartChild({"set-event", std::to_string(platform::CurrentProcessId()), std::to_string(event->Token())});
    EXPECT_EQ(setter->Wait(), 0);
    EXPECT_TRUE(event->Wait(60000));
    EXPECT_FALSE(event->Wait(0));  // auto-reset
    EXPECT_FALSE(event->Withdrawn());
}

// A token that names no event of the process (gone, or some other object now) opens nothing: the
// other object is never touched in the event's place.
TEST(Win32ProcessEvent, ATokenThatNamesNoEventOpensNothing) {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    const auto mutexToken = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(mutex));
    EXPECT_FALSE(platform::ProcessEvent::OpenForeign(platform::CurrentProcessId(), mutexToken));
    auto event = platform::ProcessEvent::Create();
    const std::uint32_t closedToken = event->Token();
    event.reset();
    EXPECT_FALSE(platform::ProcessEvent::OpenForeign(platform::CurrentProcessId(), closedToken));
    auto ended = StartChild({"args"});
    const auto endedId = static_cast<std::uint32_t>(ended->Id());
    ended->Wait();
    ended.reset();
    EXPECT_FALSE(platform::ProcessEvent::OpenForeign(endedId, mutexToken));
    ::CloseHandle(mutex);
}

// An opened event may be reused by its owner under the same token for another event: it is never
// trusted to be the current one.
TEST(Win32ProcessEvent, AnOpenedEventIsAlwaysOpenedAnew) {
    auto event = platform::ProcessEvent::Create();
    auto opened = platform::ProcessEvent::OpenForeign(platform::CurrentProcessId(), event->Token());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->Withdrawn());
    opened->Set();
    EXPECT_TRUE(event->Wait(0));
}

TEST(Win32NamedMutex, AnOwnerKilledHoldingItIsReportedAndTheMutexRecovers) {
    const std::string name = UniqueName("mutex");
    auto mutex = platform::NamedMutex::Open(name);
    auto holder = StartChild({"hold-mutex", name});
    ASSERT_EQ(ReadLine(*holder), "held");
    // Held by another process: a wait ends at its bound, the mutex not had.
    EXPECT_NE(ErrorOf([&] { mutex->Lock(std::chrono::milliseconds(100)); }).find("travado"), std::string::npos);
    holder->Quit();
    holder->Wait();
    EXPECT_EQ(mutex->Lock(std::chrono::seconds(60)), platform::LockResult::OwnerDied);
    mutex->Unlock();
    EXPECT_EQ(mutex->Lock(std::chrono::seconds(60)), platform::LockResult::Acquired);
    mutex->Unlock();
}

TEST(Win32SharedMemory, StartsZeroedIsSeenByAnotherProcessAndGoesWithTheLastUser) {
    const std::string name = UniqueName("block");
    EXPECT_EQ(platform::SystemObjectName("shm", "ZOP_IPC_SHAREDDATA_1"), "ZOP_IPC_SHAREDDATA_1");
    {
        auto block = platform::SharedMemory::Open(name, 1441);
        EXPECT_TRUE(block->Created());
        for (std::size_t i = 0; i < block->Size(); ++i) ASSERT_EQ(block->Data()[i], 0);
        auto writer = StartChild({"write-block", name, "1441"});
        EXPECT_EQ(ReadAll(*writer), "opened\n");
        EXPECT_EQ(writer->Wait(), 0);
        EXPECT_EQ(block->Data()[1440], 0x5A);
    }
    auto writer = StartChild({"write-block", name, "1441"});
    EXPECT_EQ(ReadAll(*writer), "created\n");
    EXPECT_EQ(writer->Wait(), 0);
    auto again = platform::SharedMemory::Open(name, 1441);
    EXPECT_TRUE(again->Created());
    EXPECT_EQ(again->Data()[1440], 0);
}

TEST(Win32NamedEvent, SetWakesOneWaitAndTheOwnersCloseWithdrawsIt) {
    const std::string name = UniqueName("event");
    auto event = platform::NamedEvent::Create(name);
    EXPECT_FALSE(event->Wait(0));
    auto other = platform::NamedEvent::Open(name);
    ASSERT_TRUE(other);
    other->Set();
    other->Set();  // already set: stays set once
    EXPECT_TRUE(event->Wait(0));
    EXPECT_FALSE(event->Wait(0));
    EXPECT_FALSE(other->Withdrawn());
    event.reset();
    EXPECT_TRUE(other->Withdrawn());
    EXPECT_FALSE(platform::NamedEvent::Open(name));
}

// Windows keeps the event while anyone holds it: a holder learns from the owner's record that the
// owner is gone, and a new owner takes the same event over, starting unset.
TEST(Win32NamedEvent, AKeptEventIsWithdrawnWhenItsOwnerIsKilled) {
    const std::string name = UniqueName("event-killed");
    auto owner = StartChild({"own-event", name});
    ASSERT_EQ(ReadLine(*owner), "ready");
    auto kept = platform::NamedEvent::Open(name);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->Withdrawn());
    kept->Set();
    owner->Quit();
    owner->Wait();
    EXPECT_TRUE(kept->Withdrawn());
    EXPECT_FALSE(platform::NamedEvent::Open(name));
    auto successor = platform::NamedEvent::Create(name);
    EXPECT_FALSE(successor->Wait(0));
    EXPECT_FALSE(kept->Withdrawn());
    platform::NamedEvent::Open(name)->Set();
    EXPECT_TRUE(successor->Wait(0));
}

TEST(Win32ProcessInfo, AnEndedProcessIsNotRunning) {
    EXPECT_TRUE(platform::ProcessIsRunning(platform::CurrentProcessId()));
    EXPECT_FALSE(platform::ProcessIsRunning(0));
    auto child = StartChild({"sleep"});
    const auto id = static_cast<std::uint32_t>(child->Id());
    EXPECT_TRUE(platform::ProcessIsRunning(id));
    child->Quit();
    child->Wait();
    EXPECT_FALSE(platform::ProcessIsRunning(id));  // ended, its handle still open here
    const std::string program = platform::CurrentProgramPath();
    EXPECT_TRUE(program.ends_with(".exe")) << program;
    EXPECT_NE(::GetFileAttributesW(platform::win32::Wide(program).c_str()), INVALID_FILE_ATTRIBUTES) << program;
}

}  // namespace
