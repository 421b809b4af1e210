/*
 * Raises the soft limit on open descriptors toward wanted, never above the hard limit, and returns
 * the soft limit then in force; 0 when it cannot be read.
 */
#include "platform/open_file_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace platform {

std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t target = limit.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(wanted)
                                                    : std::min(limit.rlim_max, static_cast<rlim_t>(wanted));
    if (limit.rlim_cur != RLIM_INFINITY && target > limit.rlim_cur) {
        rlimit raised = limit;
        raised.rlim_cur = target;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // An unlimited soft limit reports as wanted.
    return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace platform
