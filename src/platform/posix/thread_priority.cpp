#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr int kLowNice = 10;
// Linux keeps both priorities per thread: the "process" these calls name is the thread's id.
constexpr int kIoPriorityWhoProcess = 1;
constexpr int kIoClassShift = 13;
constexpr int kIdleIoClass = 3;
constexpr int kLowestBestEffortIo = (2 << kIoClassShift) | 7;  // best effort (class 2), its lowest level

}  // namespace

void LowerThisThreadPriority() {
    const pid_t thread = ::gettid();
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno == 0 && nice < kLowNice) ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kLowNice);
    const long io = ::syscall(SYS_ioprio_get, kIoPriorityWhoProcess, thread);
    if (io >= 0 && (io >> kIoClassShift) != kIdleIoClass)
        ::syscall(SYS_ioprio_set, kIoPriorityWhoProcess, thread, kLowestBestEffortIo);
}

}  // namespace platform
