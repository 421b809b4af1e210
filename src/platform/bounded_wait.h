#pragma once
// Waits that end: on a lock or an object another process holds, for no longer than a bound, and at
// once when the process is told to end (SIGTERM, SIGINT), so that nothing it waits for can keep a
// run from ending or from going on.

#include <chrono>
#include <functional>

namespace platform {

// How long an attempt may block before the wait looks at the clock and the signals again.
inline constexpr std::chrono::milliseconds kWaitSlice{50};

// Calls attempt, which may block up to the slice it is given, until it returns true (true) or
// bound has passed (false). Throws TerminationError (termination_watch.h) when a termination signal
// came and the attempt did not succeed.
bool WaitInSlices(const std::function<bool(std::chrono::milliseconds slice)>& attempt,
                  std::chrono::milliseconds bound);

}  // namespace platform
