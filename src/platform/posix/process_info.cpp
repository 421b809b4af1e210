#include "platform/process_info.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace platform {

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

bool ProcessIsRunning(std::uint32_t processId) {
    // pid 0 and values beyond pid_t would address process groups or nothing at all.
    if (processId == 0 || processId > static_cast<std::uint32_t>(INT_MAX)) return false;
    auto pid = static_cast<pid_t>(processId);
    if (::kill(pid, 0) != 0) return false;  // gone, or (EPERM) a process of another user
    // A zombie has ended; only its parent has not collected it yet.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* file = std::fopen(path, "r");
    if (!file) return true;
    char buffer[512] = {};
    std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const char* close = std::strrchr(buffer, ')');  // the command name may itself hold ") "
    if (!close || static_cast<std::size_t>(close - buffer) + 2 >= length) return true;
    char state = close[2];
    return state != 'Z' && state != 'X';
}

std::string CurrentProgramPath() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace platform
