// The system's clock and time zone.

#include "platform/clock.h"

#include <windows.h>

#include <optional>

#include "platform/local_time.h"

namespace platform {
namespace {

// Seconds between the FILETIME epoch and the Unix one; a FILETIME tick is 100 ns, so 10000 of them
// make a millisecond.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kTicksPerMillisecond = 10000;

}  // namespace

DateTime SystemNow() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const auto ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // The tick count divided by 10000, less 11644473600000, gives milliseconds since 1970.
    const std::int64_t milliseconds = ticks / kTicksPerMillisecond - kSecondsFrom1601To1970 * 1000;
    std::optional<DateTimeParts> parts = LocalTimeOf(milliseconds / 1000);
    DateTime value = 0;
    // When the local parts cannot be had, the result is 0.
    if (!parts) return value;
    // The local parts come from whole seconds, so the milliseconds are put back here.
    parts->millisecond = static_cast<int>(milliseconds % 1000);
    TryEncodeDateTime(*parts, value);
    return value;
}

// The zone's rules of that year: the local moment taken back to UTC, and the difference.
int UtcOffsetMinutes(DateTime local) {
    const auto parts = DecodeDateTime(local);
    // SYSTEMTIME only holds years 1601 to 30827; outside them the offset is taken as 0.
    if (parts.year < 1601 || parts.year > 30827) return 0;
    SYSTEMTIME localTime{};
    localTime.wYear = static_cast<WORD>(parts.year);
    localTime.wMonth = static_cast<WORD>(parts.month);
    localTime.wDay = static_cast<WORD>(parts.day);
    localTime.wHour = static_cast<WORD>(parts.hour);
    localTime.wMinute = static_cast<WORD>(parts.minute);
    localTime.wSecond = static_cast<WORD>(parts.second);
    TIME_ZONE_INFORMATION zone{};
    // The rules for that year come first, and the current rules are used when those cannot be
    // read.
    if (!::GetTimeZoneInformationForYear(localTime.wYear, nullptr, &zone) &&
        ::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return 0;
    SYSTEMTIME utcTime{};
    FILETIME localFile{}, utcFile{};
    if (!::TzSpecificLocalTimeToSystemTime(&zone, &localTime, &utcTime) ||
        !::SystemTimeToFileTime(&localTime, &localFile) || !::SystemTimeToFileTime(&utcTime, &utcFile))
        return 0;
    auto ticks = [](const FILETIME& time) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    // Local time minus UTC, in minutes: a minute is 60 × 10000 × 1000 ticks, so a zone one hour
    // east gives 36000000000 ticks, which is 60.
    return static_cast<int>((ticks(localFile) - ticks(utcFile)) / (60 * kTicksPerMillisecond * 1000));
}

}  // namespace platform
