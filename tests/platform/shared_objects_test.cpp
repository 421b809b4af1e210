// Named shared memory, named mutexes, named events and process liveness.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>

#include "other_user.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/process_info.h"
#include "platform/shared_memory.h"
#include "platform/termination_watch.h"
#include "texts/failure_text.h"

namespace {

// The process id keeps the names of concurrent test runs apart; children forked later reuse their
// parent's name.
std::string UniqueName(const char* what) {
    return std::string("fabrano-test-") + what + "-" + std::to_string(::getpid());
}

TEST(SharedMemoryTest, StartsZeroedIsSharedAndGoesWithTheLastUser) {
    std::string name = UniqueName("block");
    {
        // The odd size 1441 and index 1440 reach the block's last byte; only the first opener sees
        // Created, and a write through one handle shows through the other.
        auto first = platform::SharedMemory::Open(name, 1441);
        EXPECT_TRUE(first->Created());
        for (std::size_t i = 0; i < 1441; ++i) ASSERT_EQ(first->Data()[i], 0);
        auto second = platform::SharedMemory::Open(name, 1441);
        EXPECT_FALSE(second->Created());
        first->Data()[1440] = 42;
        EXPECT_EQ(second->Data()[1440], 42);
        struct stat info {};
        // SystemObjectName begins with a slash, so prefixing /dev/shm gives the file that backs
        // the block.
        ASSERT_EQ(::stat(("/dev/shm" + platform::SystemObjectName("shm", name)).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // Both holders are gone, so this Open makes the block anew, zeroed.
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
    // The child died by SIGKILL without running a destructor, so its name may remain; the next
    // Open must still report a new, zeroed block.
    auto again = platform::SharedMemory::Open(name, 1441);
    EXPECT_TRUE(again->Created());
    EXPECT_EQ(again->Data()[7], 0);
}

TEST(SharedMemoryTest, NamesCarryTheUserAndKeepDistinctNamesDistinct) {
    std::string uid = std::to_string(::getuid());
    EXPECT_EQ(platform::SystemObjectName("shm", "ZOP_IPC_SHAREDDATA_1"),
              "/fabrano." + uid + ".shm.ZOP_IPC_SHAREDDATA_1");
    // A slash in a name is written as %2F, and the literal name a%2Fb must still map to something
    // different.
    EXPECT_EQ(platform::SystemObjectName("shm", "a/b"), "/fabrano." + uid + ".shm.a%2Fb");
    EXPECT_NE(platform::SystemObjectName("shm", "a/b"), platform::SystemObjectName("shm", "a%2Fb"));
    // A 1000-character name is shortened below 250 characters yet stays distinct from a
    // 999-character one.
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
        // The child locks and exits without unlocking, so the parent's next Lock reports
        // OwnerDied; after Unlock the mutex gives a plain Acquired again.
        child->Lock(std::chrono::seconds(10));
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_EQ(mutex->Lock(std::chrono::seconds(10)), platform::LockResult::OwnerDied);
    mutex->Unlock();
    EXPECT_EQ(mutex->Lock(std::chrono::seconds(10)), platform::LockResult::Acquired);
    mutex->Unlock();
}

TEST(NamedEventTest, SetWakesOneWaitAndWaitsTimeOut) {
    std::string name = UniqueName("event");
    auto event = platform::NamedEvent::Create(name);
    // Wait takes milliseconds and returns false at its bound; a new event starts unset.
    EXPECT_FALSE(event->Wait(10));
    auto other = platform::NamedEvent::Open(name);
    ASSERT_TRUE(other);
    other->Set();
    other->Set();  // already set: stays set once
    // Two Sets leave one signal, which the first Wait takes, so the next Wait times out.
    EXPECT_TRUE(event->Wait(0));
    EXPECT_FALSE(event->Wait(10));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other->Set();
    });
    // The setter sets 20 ms later, well inside the 5000 ms bound.
    EXPECT_TRUE(event->Wait(5000));
    setter.join();
    struct stat info {};
    ASSERT_EQ(::stat(("/dev/shm" + platform::SystemObjectName("event", name)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(other->Withdrawn());
    // Destroying the creator's event withdraws it for the handle kept in other and removes its
    // name, so Open then returns null.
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
    // The read's outcome is kept and checked only after the kill, so a failed assertion cannot
    // return while the child stays paused forever.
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
    // Creating the event anew under the same name withdraws the kept handle. Its Set reaches the
    // dead owner's event, not the successor's, while a fresh Open reaches the successor.
    EXPECT_TRUE(kept->Withdrawn());
    kept->Set();
    EXPECT_FALSE(successor->Wait(0));  // the kept one was the dead owner's
    platform::NamedEvent::Open(name)->Set();
    EXPECT_TRUE(successor->Wait(0));
}

// Another user who makes one of the user's objects first, and locks it, is refused at once: the
// open fails naming the object instead of waiting on it or using it.
struct ForeignObject {
    const char* name;
    std::string (*planted)(const std::string& name);  // the system name of the object planted
    std::string (*use)(const std::string& name);      // what the user's process does with the name
};
void PrintTo(const ForeignObject& c, std::ostream* out) { *out << c.name; }

// Returns the failure text of any std::exception the work throws, or an empty string when it
// throws none.
std::string ErrorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        return texts::FailureText(error);
    }
    return "";
}

class AnotherUsersObject : public ::testing::TestWithParam<ForeignObject> {};

TEST_P(AnotherUsersObject, IsRefusedNamingIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const ForeignObject& c = GetParam();
    std::string name = UniqueName(c.name);
    const std::string planted = c.planted(name);
    {
        // The holder creates the planted object exclusively with mode 0666 and keeps it open; the
        // expected text names it as uid 65534's, so the holder runs as that user.
        platform_testing::HolderProcess holder(
            [&] { return ::shm_open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666); });
        ASSERT_TRUE(holder.Holding());
        // The user's open must fail, naming the planted object's /dev/shm path and its owner.
        const std::string error = c.use(name);
        EXPECT_NE(error.find("/dev/shm" + planted + " é de outro usuário (uid 65534)"), std::string::npos) << error;
    }
    ::shm_unlink(planted.c_str());
}

// The planted objects: a block's guard (its shm name plus .guard), the block itself, a mutex's
// guard under the shm name of mutex: plus the name, and an event.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnotherUsersObject,
    ::testing::Values(
        ForeignObject{"BlockGuard",
                      [](const std::string& n) { return platform::SystemObjectName("shm", n) + ".guard"; },
                      [](const std::string& name) { return ErrorOf([&] { platform::SharedMemory::Open(name, 64); }); }},
        ForeignObject{"Block", [](const std::string& n) { return platform::SystemObjectName("shm", n); },
                      [](const std::string& name) { return ErrorOf([&] { platform::SharedMemory::Open(name, 64); }); }},
        ForeignObject{"MutexGuard",
                      [](const std::string& n) { return platform::SystemObjectName("shm", "mutex:" + n) + ".guard"; },
                      [](const std::string& name) { return ErrorOf([&] { platform::NamedMutex::Open(name); }); }},
        ForeignObject{"Event", [](const std::string& n) { return platform::SystemObjectName("event", n); },
                      [](const std::string& name) {
                          // For the event the error comes from Create; whether a later Open still
                          // returned something is added to the text shown on failure.
                          std::string error = ErrorOf([&] { platform::NamedEvent::Create(name); });
                          // Whoever would set it finds no event of the user's.
                          if (platform::NamedEvent::Open(name)) error += "; opened to be set";
                          return error;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NamedMutexTest, AWaitEndsAtItsBound) {
    std::string name = UniqueName("bounded");
    auto mutex = platform::NamedMutex::Open(name);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        auto child = platform::NamedMutex::Open(name);
        // The child holds the lock and pauses; the byte through the pipe tells the parent it is
        // held before the bounded wait starts.
        child->Lock(std::chrono::seconds(10));
        char byte = 'y';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // A 100 ms bound on a held lock ends with an error whose text contains travado, not with a
    // result.
    EXPECT_NE(ErrorOf([&] { mutex->Lock(std::chrono::milliseconds(100)); }).find("travado"), std::string::npos);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder was killed while holding, so the next Lock reports OwnerDied.
    EXPECT_EQ(mutex->Lock(std::chrono::seconds(10)), platform::LockResult::OwnerDied);
    mutex->Unlock();
    ::close(ready[0]);
    ::close(ready[1]);
}

// A process of the user's own holds a block's guard, as one that is stuck would: a termination
// signal ends the wait of an opener at once, with the error a cancel is known by.
TEST(SharedMemoryTest, ATerminationSignalEndsAWaitOnTheGuard) {
    std::string name = UniqueName("guarded");
    const std::string guard = platform::SystemObjectName("shm", name) + ".guard";
    // With false, the holder is a process of the user's own, as the comment above says, and holds
    // the guard created with mode 0600.
    platform_testing::HolderProcess holder([&] { return ::shm_open(guard.c_str(), O_RDWR | O_CREAT, 0600); }, false);
    ASSERT_TRUE(holder.Holding());
    int waiting[2];
    ASSERT_EQ(::pipe(waiting), 0);
    pid_t opener = ::fork();
    if (opener == 0) {
        // With a TerminationWatch in place, the child reports by its exit code: 0 for
        // TerminationError, 2 for any other error, 1 if Open returned, 3 if the pipe write failed.
        platform::TerminationWatch watch([] {});
        char byte = 'w';
        if (::write(waiting[1], &byte, 1) != 1) ::_exit(3);
        try {
            platform::SharedMemory::Open(name, 64);
        } catch (const platform::TerminationError&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    char byte = 0;
    // The byte arrives just before Open, so SIGTERM may come before the wait or during it.
    ASSERT_EQ(::read(waiting[0], &byte, 1), 1);
    // Before or during the wait, the outcome is the same: the signal ends it.
    ::kill(opener, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(opener, &status, 0), opener);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(waiting[0]);
    ::close(waiting[1]);
    ::shm_unlink(guard.c_str());
}

TEST(ProcessInfoTest, AnEndedProcessIsNotRunningEvenBeforeItIsReaped) {
    EXPECT_TRUE(platform::ProcessIsRunning(platform::CurrentProcessId()));
    // Id 0 and the largest 32-bit id are reported as not running.
    EXPECT_FALSE(platform::ProcessIsRunning(0));
    EXPECT_FALSE(platform::ProcessIsRunning(0xFFFFFFFFu));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(0);
    // The child exits at once, and the poll gives it up to 5 s. ProcessIsRunning must turn false
    // while the child is still an unreaped zombie, and stay false after waitpid.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::ProcessIsRunning(static_cast<std::uint32_t>(pid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(platform::ProcessIsRunning(static_cast<std::uint32_t>(pid)));  // a zombie now
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_FALSE(platform::ProcessIsRunning(static_cast<std::uint32_t>(pid)));
    EXPECT_NE(platform::CurrentThreadId(), 0u);
    // The program path is the test binary's, whose name contains platform_tests.
    EXPECT_NE(platform::CurrentProgramPath().find("platform_tests"), std::string::npos);
}

}  // namespace
