// The objects processes share on Windows, each met from another process (echo_child.exe beside
// this program): an event reached by process id and token, a mutex its owner abandoned, a block of
// shared memory, a named event whose owner was killed; and named objects someone else made first
// under the tool's names, which are refused.

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "current_user.h"

#include <functional>
#include <string>
#include <vector>

#include "echo_child_runner.h"

#include "platform/error.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/process_event.h"
#include "platform/process_info.h"
#include "platform/shared_memory.h"
#include "platform/win32/handle.h"
#include "texts/failure_text.h"

namespace {

using wintest::UserSid;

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
        return texts::FailureText(error);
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
    // The ended process stays open here until the check is done: while a handle holds it, its id
    // cannot be handed to another process (Wine hands ids on quickly).
    auto ended = StartChild({"args"});
    const auto endedId = static_cast<std::uint32_t>(ended->Id());
    ended->Wait();
    EXPECT_FALSE(platform::ProcessEvent::OpenForeign(endedId, mutexToken));
    ended.reset();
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

// Makes the named object first, with the security given as text, as another user could before the
// tool runs: "mapping" (a block of 64 bytes, holding this process's id as the event's owner record
// does), "mutex" or "event".
platform::win32::Handle Plant(const std::string& kind, const std::string& name, const std::string& security) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_DESCRIPTOR noAccessList{};
    if (security == "no access list") {
        // Everyone may do anything (Wine reads "D:NO_ACCESS_CONTROL" as an empty list instead).
        ::InitializeSecurityDescriptor(&noAccessList, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&noAccessList, TRUE, nullptr, FALSE);
    } else if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(platform::win32::Wide(security).c_str(),
                                                                       SDDL_REVISION_1, &descriptor, nullptr)) {
        return {};
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor ? descriptor : &noAccessList, FALSE};
    const std::wstring wide = platform::win32::Wide(name);
    HANDLE object = nullptr;
    if (kind == "mapping") {
        object = ::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 64, wide.c_str());
        if (void* view = object ? ::MapViewOfFile(object, FILE_MAP_WRITE, 0, 0, 64) : nullptr) {
            *static_cast<std::uint32_t*>(view) = platform::CurrentProcessId();
            ::UnmapViewOfFile(view);
        }
    } else if (kind == "mutex") {
        object = ::CreateMutexW(&attributes, FALSE, wide.c_str());
    } else {
        object = ::CreateEventW(&attributes, FALSE, FALSE, wide.c_str());
    }
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    ::LocalFree(descriptor);
    platform::win32::Handle planted(object);
    return existed ? platform::win32::Handle() : std::move(planted);
}

// Owner and grantees of what the handle reaches, as "owner|grantee,grantee,".
std::string OwnerAndGrantees(HANDLE object) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    auto text = [](PSID sid) {
        wchar_t* wide = nullptr;
        if (!::ConvertSidToStringSidW(sid, &wide)) return std::string("?");
        std::string narrow = platform::win32::Narrow(wide);
        ::LocalFree(wide);
        return narrow;
    };
    std::string shown = (owner ? text(owner) : "none") + "|";
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
        shown += ace->AceType == ACCESS_ALLOWED_ACE_TYPE
                     ? text(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart) + ","
                     : "type " + std::to_string(ace->AceType) + ",";
    }
    ::LocalFree(descriptor);
    return shown;
}

// What the error says and whether it is a refusal, or "" when nothing was thrown.
std::string RefusalOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const platform::Error& error) {
        return std::string(error.Kind() == platform::ErrorKind::AccessDenied ? "" : "(not AccessDenied) ") +
               texts::FailureText(error);
    }
    return "";
}

// The block, the mutex, the event and the event's owner record, each made first by someone else:
// open to everyone, with no access list at all, owned by another account (which may change its list
// whenever it likes), or closed to the user. The tool uses none of them and names the one refused.
TEST(Win32SharedObjects, AnObjectSomeoneElseMadeFirstIsRefused) {
    struct Use {
        const char* kind;
        const char* suffix;  // of the planted object's name
        std::function<void(const std::string&)> open;
    };
    const std::vector<Use> uses = {
        {"mapping", "", [](const std::string& name) { platform::SharedMemory::Open(name, 64); }},
        {"mutex", "", [](const std::string& name) { platform::NamedMutex::Open(name); }},
        {"event", "", [](const std::string& name) { platform::NamedEvent::Create(name); }},
        {"mapping", ":owner", [](const std::string& name) { platform::NamedEvent::Create(name); }},
    };
    const std::string me = UserSid();
    ASSERT_FALSE(me.empty());
    const std::vector<std::string> securities = {"D:(A;;GA;;;WD)(A;;GA;;;" + me + ")", "no access list",
                                                 "O:BAD:(A;;GA;;;" + me + ")", "O:SYD:(A;;GA;;;WD)",
                                                 "O:SYD:(A;;GA;;;SY)"};
    int round = 0;
    for (const Use& use : uses) {
        for (const std::string& security : securities) {
            const std::string name = UniqueName("planted") + "-" + std::to_string(++round);
            const std::string planted = name + use.suffix;
            auto object = Plant(use.kind, planted, security);
            ASSERT_TRUE(object.Valid()) << planted << " " << security << ": " << ::GetLastError();
            const std::string error = RefusalOf([&] { use.open(name); });
            // Named, as one found not to be the user's, or as one the user may not even open.
            EXPECT_TRUE(error.starts_with("o objeto " + planted + " ") ||
                        (error.starts_with("Could not") && error.find(" " + planted + ": ") != std::string::npos))
                << planted << " " << security << ": " << error;
        }
    }
}

// A planted event or owner record is not set either: Open finds nothing. With both the user's
// alone, the same planting opens, so it is the security that turns the others away.
TEST(Win32NamedEvent, OpenFindsNothingThatIsNotTheUsersAlone) {
    const std::string me = UserSid();
    const std::string own = "O:" + me + "D:P(A;;GA;;;" + me + ")";
    const std::string open = "D:(A;;GA;;;WD)";
    struct Case {
        std::string event, record;
        bool opened;
    };
    int round = 0;
    for (const Case& c : {Case{own, own, true}, Case{open, own, false}, Case{own, open, false},
                          Case{"O:BAD:(A;;GA;;;" + me + ")", own, false}}) {
        const std::string name = UniqueName("planted-open") + "-" + std::to_string(++round);
        auto event = Plant("event", name, c.event);
        auto record = Plant("mapping", name + ":owner", c.record);
        ASSERT_TRUE(event.Valid() && record.Valid()) << c.event << " " << c.record;
        auto opened = platform::NamedEvent::Open(name);
        EXPECT_EQ(static_cast<bool>(opened), c.opened) << c.event << " " << c.record;
        if (opened) {
            opened->Set();
            EXPECT_EQ(::WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
        }
    }
}

// What the tool makes under a name only its user can open: owned by the account, granted to it
// alone. Others on the machine open it neither to read nor to wait on it.
TEST(Win32SharedObjects, WhatTheToolMakesIsTheUsersAlone) {
    const std::string me = UserSid();
    const std::string name = UniqueName("own");
    auto block = platform::SharedMemory::Open(name + "-block", 64);
    auto mutex = platform::NamedMutex::Open(name + "-mutex");
    auto event = platform::NamedEvent::Create(name + "-event");
    const std::string alone = me + "|" + me + ",";
    platform::win32::Handle opened[] = {
        platform::win32::Handle(
            ::OpenFileMappingW(READ_CONTROL, FALSE, platform::win32::Wide(name + "-block").c_str())),
        platform::win32::Handle(::OpenMutexW(READ_CONTROL, FALSE, platform::win32::Wide(name + "-mutex").c_str())),
        platform::win32::Handle(::OpenEventW(READ_CONTROL, FALSE, platform::win32::Wide(name + "-event").c_str())),
        platform::win32::Handle(
            ::OpenFileMappingW(READ_CONTROL, FALSE, platform::win32::Wide(name + "-event:owner").c_str())),
    };
    for (const auto& object : opened) {
        ASSERT_TRUE(object.Valid());
        EXPECT_EQ(OwnerAndGrantees(object.Get()), alone);
    }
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
