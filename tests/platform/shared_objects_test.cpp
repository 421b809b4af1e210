// Named shared memory, named mutexes, named events and process liveness.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/process_info.h"
#include "platform/shared_memory.h"

namespace {

std::string UniqueName(const char* what) { return std::string("fabrano-test-") + what + "-" + std::to_string(::getpid()); }

TEST(SharedMemoryTest, StartsZeroedIsSharedAndGoesWithTheLastUser) {
    std::string name = UniqueName("block");
    {
        auto first = platform::SharedMemory::Open(name, 1441);
        EXPECT_TRUE(first->Created());
        for (std::size_t i = 0; i < 1441; ++i) ASSERT_EQ(first->Data()[i], 0);
        auto second = platform::SharedMemory::Open(name, 1441);
        EXPECT_FALSE(second->Created());
        first->Data()[1440] = 42;
        EXPECT_EQ(second->Data()[1440], 42);
        struct stat info {};
        ASSERT_EQ(::stat(("/dev/shm" + platform::SystemObjectName("shm", name)).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    auto again = platform::SharedMemory::Open(name, 1441);
    EXPECT_TRUE(again->Created());
    EXPECT_EQ(again->Data()[1440], 0);
}

TEST(SharedMemoryTest, ABlockWhoseUsersWereKilledStartsNewAndEmpty) {
    std::string name = UniqueName("killed");
    pid_t user = ::fork();
    if (user == 0) {
        auto block = platform::SharedMemory::Open(name, 1441);
        block->Data()[7] = 42;
        ::kill(::getpid(), SIGKILL);  // no chance to remove the name
    }
    ::waitpid(user, nullptr, 0);
    auto again = platform::SharedMemory::Open(name, 1441);
    EXPECT_TRUE(again->Created());
    EXPECT_EQ(again->Data()[7], 0);
}

TEST(SharedMemoryTest, NamesCarryTheUserAndKeepDistinctNamesDistinct) {
    std::string uid = std::to_string(::getuid());
    EXPECT_EQ(platform::SystemObjectName("shm", "ZOP_IPC_SHAREDDATA_1"), "/fabrano." + uid + ".shm.ZOP_IPC_SHAREDDATA_1");
    EXPECT_EQ(platform::SystemObjectName("shm", "a/b"), "/fabrano." + uid + ".shm.a%2Fb");
    EXPECT_NE(platform::SystemObjectName("shm", "a/b"), platform::SystemObjectName("shm", "a%2Fb"));
    EXPECT_LT(platform::SystemObjectName("shm", std::string(1000, 'x')).size(), 250u);
    EXPECT_NE(platform::SystemObjectName("shm", std::string(1000, 'x')),
              platform::SystemObjectName("shm", std::string(999, 'x')));
}

TEST(NamedMutexTest, ReportsAnOwnerThatDiedAndRecovers) {
    std::string name = UniqueName("mutex");
    auto mutex = platform::NamedMutex::Open(name);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto child = platform::NamedMutex::Open(name);
        child->Lock();
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_EQ(mutex->Lock(), platform::LockResult::OwnerDied);
    mutex->Unlock();
    EXPECT_EQ(mutex->Lock(), platform::LockResult::Acquired);
    mutex->Unlock();
}

TEST(NamedEventTest, SetWakesOneWaitAndWaitsTimeOut) {
    std::string name = UniqueName("event");
    auto event = platform::NamedEvent::Create(name);
    EXPECT_FALSE(event->Wait(10));
    auto other = platform::NamedEvent::Open(name);
    ASSERT_TRUE(other);
    other->Set();
    other->Set();  // already set: stays set once
    EXPECT_TRUE(event->Wait(0));
    EXPECT_FALSE(event->Wait(10));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other->Set();
    });
    EXPECT_TRUE(event->Wait(5000));
    setter.join();
    struct stat info {};
    ASSERT_EQ(::stat(("/dev/shm" + platform::SystemObjectName("event", name)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(other->Withdrawn());
    event.reset();
    // A holder that kept it open learns that it reaches nobody.
    EXPECT_TRUE(other->Withdrawn());
    EXPECT_FALSE(platform::NamedEvent::Open(name));  // the owner's close removed it
}

TEST(NamedEventTest, AKeptEventIsWithdrawnWhenANewEventTakesTheNameOfAKilledOwner) {
    std::string name = UniqueName("event-reused");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        auto event = platform::NamedEvent::Create(name);
        char byte = 'r';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::pause();  // killed here: its name stays behind
    }
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    auto kept = platform::NamedEvent::Open(name);
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->Withdrawn());  // nobody said the owner is gone

    // A new process of the same id makes its event under the same name.
    auto successor = platform::NamedEvent::Create(name);
    EXPECT_TRUE(kept->Withdrawn());
    kept->Set();
    EXPECT_FALSE(successor->Wait(0));  // the kept one was the dead owner's
    platform::NamedEvent::Open(name)->Set();
    EXPECT_TRUE(successor->Wait(0));
}

TEST(ProcessInfoTest, AnEndedProcessIsNotRunningEvenBeforeItIsReaped) {
    EXPECT_TRUE(platform::ProcessIsRunning(platform::CurrentProcessId()));
    EXPECT_FALSE(platform::ProcessIsRunning(0));
    EXPECT_FALSE(platform::ProcessIsRunning(0xFFFFFFFFu));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::ProcessIsRunning(static_cast<std::uint32_t>(pid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(platform::ProcessIsRunning(static_cast<std::uint32_t>(pid)));  // a zombie now
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_FALSE(platform::ProcessIsRunning(static_cast<std::uint32_t>(pid)));
    EXPECT_NE(platform::CurrentThreadId(), 0u);
    EXPECT_NE(platform::CurrentProgramPath().find("platform_tests"), std::string::npos);
}

}  // namespace
