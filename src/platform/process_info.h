#pragma once
// Identity of the running process and thread, and whether another process is still running.

#include <cstdint>
#include <string>

namespace platform {

std::uint32_t CurrentProcessId();
// The operating system's id of the calling thread (Linux: the kernel thread id).
std::uint32_t CurrentThreadId();
// True while the process runs (Windows: its exit code is STILL_ACTIVE). An ended process that its
// parent has not yet reaped counts as ended; a process of another user counts as not ours, ended.
bool ProcessIsRunning(std::uint32_t processId);
// Full path of the running program's file.
std::string CurrentProgramPath();

}  // namespace platform
