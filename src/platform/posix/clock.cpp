// The system's clock and time zone.

#include "platform/clock.h"

#include <time.h>

#include <optional>

#include "platform/local_time.h"

namespace platform {

DateTime SystemNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::optional<DateTimeParts> parts = LocalTimeOf(now.tv_sec);
    DateTime value = 0;
    if (!parts) return value;
    // LocalTimeOf leaves the millisecond at 0, so it is filled from the same clock reading;
    // 123456789 ns gives 123 ms.
    parts->millisecond = static_cast<int>(now.tv_nsec / 1000000);
    TryEncodeDateTime(*parts, value);
    return value;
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
    // -1 lets mktime decide whether daylight saving holds at that local time, so the offset fits
    // the given date rather than today.
    fields.tm_isdst = -1;
    // A local time that mktime cannot convert is given an offset of 0.
    if (::mktime(&fields) == static_cast<time_t>(-1)) return 0;
    // tm_gmtoff is in seconds east of UTC; 7200 gives 120 minutes.
    return static_cast<int>(fields.tm_gmtoff / 60);
}

}  // namespace platform
