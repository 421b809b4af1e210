// A thread that steps back: nice 10 and the lowest best-effort I/O level, only ever lower, for the
// calling thread alone.
#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr int kWhoProcess = 1;  // a thread's id, for Linux's I/O priorities
constexpr long IoPriority(int ioClass, int level) { return (ioClass << 13) | level; }
constexpr long kNoIoClass = IoPriority(0, 0);  // none set: derived from the nice value
constexpr long kLowestBestEffort = IoPriority(2, 7);
constexpr long kIdle = IoPriority(3, 0);

int NiceOf(pid_t thread) {
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return errno == 0 ? nice : -100;
}

long IoPriorityOf(pid_t thread) { return ::syscall(SYS_ioprio_get, kWhoProcess, thread); }

struct Priorities {
    int nice;
    long io;
};

struct LoweringCase {
    const char* name;
    Priorities before;
    Priorities after;
};

void PrintTo(const LoweringCase& c, std::ostream* out) { *out << c.name; }

class LowerThisThreadPriority : public testing::TestWithParam<LoweringCase> {};

// Another thread's view, taken while the lowered thread still runs; the thread that looks (this
// test's own) keeps what it had.
TEST_P(LowerThisThreadPriority, LowersOnlyTheCallingThreadAndNeverRaisesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set the starting priorities";
    const pid_t self = ::gettid();
    const Priorities ours{NiceOf(self), IoPriorityOf(self)};
    std::promise<pid_t> lowered;
    std::promise<void> looked;
    std::thread worker([&] {
        const pid_t thread = ::gettid();
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), GetParam().before.nice);
        ::syscall(SYS_ioprio_set, kWhoProcess, thread, GetParam().before.io);
        platform::LowerThisThreadPriority();
        lowered.set_value(thread);
        looked.get_future().wait();
    });
    const pid_t thread = lowered.get_future().get();
    EXPECT_EQ(NiceOf(thread), GetParam().after.nice);
    EXPECT_EQ(IoPriorityOf(thread), GetParam().after.io);
    looked.set_value();
    worker.join();
    EXPECT_EQ(NiceOf(self), ours.nice);
    EXPECT_EQ(IoPriorityOf(self), ours.io);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LowerThisThreadPriority,
    testing::Values(LoweringCase{"Normal", {0, kNoIoClass}, {10, kLowestBestEffort}},
                    LoweringCase{"AboveNormal", {-5, IoPriority(2, 0)}, {10, kLowestBestEffort}},
                    LoweringCase{"RealTimeDisk", {0, IoPriority(1, 4)}, {10, kLowestBestEffort}},
                    LoweringCase{"AlreadyLower", {15, kIdle}, {15, kIdle}},
                    LoweringCase{"LowestBestEffortAlready", {19, kLowestBestEffort}, {19, kLowestBestEffort}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
