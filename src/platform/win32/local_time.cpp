// The local clock by the system's time zone, with the rules of the year in question.

#include "platform/local_time.h"

#include <windows.h>

namespace platform {
namespace {

// FILETIME counts 100-nanosecond ticks from 1601; the Unix epoch is this many seconds later.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10000000;

}  // namespace

std::optional<DateTimeParts> LocalTimeOf(std::int64_t secondsSince1970) {
    if (secondsSince1970 < -kSecondsFrom1601To1970 ||
        secondsSince1970 > INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970)
        return std::nullopt;
    const auto ticks = static_cast<std::uint64_t>((secondsSince1970 + kSecondsFrom1601To1970) * kTicksPerSecond);
    const FILETIME moment{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{}, local{};
    if (!::FileTimeToSystemTime(&moment, &utc)) return std::nullopt;
    // The zone's rules for that year (summer time has moved over the years); the year's own rules
    // are asked for, since the Ex conversions are missing from some systems (Wine).
    TIME_ZONE_INFORMATION zone{};
    if (!::GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) &&
        ::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return std::nullopt;
    if (!::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) return std::nullopt;
    return DateTimeParts{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, 0};
}

}  // namespace platform
