/*
 * Repeats a blocking attempt in short slices until it succeeds, the bound passes or a termination
 * signal arrives.
 */
#include "platform/bounded_wait.h"

#include <algorithm>

#include "platform/termination_watch.h"

namespace platform {

bool WaitInSlices(const std::function<bool(std::chrono::milliseconds slice)>& attempt,
                  std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The slice is the time left, capped at kWaitSlice and never negative, so a zero bound
        // still gets one attempt, with a zero slice.
        if (attempt(std::clamp(left, std::chrono::milliseconds(0), kWaitSlice))) return true;
        if (TerminationRequested()) throw TerminationError();
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace platform
