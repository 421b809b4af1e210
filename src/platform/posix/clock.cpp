#include "platform/clock.h"

#include <time.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/local_time.h"

namespace platform {
namespace {

std::mutex clockMutex;
std::function<DateTime()> testClock;

DateTime SystemNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::optional<DateTimeParts> parts = LocalTimeOf(now.tv_sec);
    DateTime value = 0;
    if (!parts) return value;
    parts->millisecond = static_cast<int>(now.tv_nsec / 1000000);
    TryEncodeDateTime(*parts, value);
    return value;
}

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

int UtcOffsetMinutes(DateTime local) {
    const auto parts = DecodeDateTime(local);
    tm fields{};
    fields.tm_year = parts.year - 1900;
    fields.tm_mon = parts.month - 1;
    fields.tm_mday = parts.day;
    fields.tm_hour = parts.hour;
    fields.tm_min = parts.minute;
    fields.tm_sec = parts.second;
    fields.tm_isdst = -1;
    if (::mktime(&fields) == static_cast<time_t>(-1)) return 0;
    return static_cast<int>(fields.tm_gmtoff / 60);
}

void SetClockForTesting(std::function<DateTime()> clock) {
    std::lock_guard lock(clockMutex);
    testClock = std::move(clock);
}

}  // namespace platform
