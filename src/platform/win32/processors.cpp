#include "platform/processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace platform {

// The process's affinity mask covers one processor group; for a process spread over several
// groups the system gives no mask, and every active processor counts.
int UsableProcessors() {
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask) || processMask == 0) {
        const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        return std::max(static_cast<int>(all), 1);
    }
    return std::max(std::popcount(static_cast<std::uint64_t>(processMask)), 1);
}

}  // namespace platform
