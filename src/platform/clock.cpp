// The clock's overrides, the same on every system: a test's clock, and FABRANO_NOW.

#include "platform/clock.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/local_time.h"

namespace platform {
namespace {

std::mutex clockMutex;
std::function<DateTime()> testClock;

// Offset between FABRANO_NOW and the real clock, fixed at the first reading.
std::optional<double> EnvironmentOffset() {
    static const std::optional<double> offset = []() -> std::optional<double> {
        std::string text = EnvironmentValue("FABRANO_NOW");
        DateTimeParts parts;
        int fields = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.year, &parts.month, &parts.day, &parts.hour,
                                 &parts.minute, &parts.second);
        DateTime start = 0;
        if (fields < 5 || !TryEncodeDateTime(parts, start)) return std::nullopt;
        return start - SystemNow();
    }();
    return offset;
}

}  // namespace

DateTime Now() {
    {
        std::lock_guard lock(clockMutex);
        if (testClock) return testClock();
    }
    auto offset = EnvironmentOffset();
    return SystemNow() + offset.value_or(0.0);
}

void SetClockForTesting(std::function<DateTime()> clock) {
    std::lock_guard lock(clockMutex);
    testClock = std::move(clock);
}

}  // namespace platform
