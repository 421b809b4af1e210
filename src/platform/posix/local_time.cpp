#include "platform/local_time.h"

#include <time.h>

namespace platform {

std::optional<DateTimeParts> LocalTimeOf(std::int64_t secondsSince1970) {
    const auto moment = static_cast<time_t>(secondsSince1970);
    tm local{};
    // localtime_r need not look at TZ again: the zone of the moment of the call counts.
    ::tzset();
    if (!::localtime_r(&moment, &local)) return std::nullopt;
    return DateTimeParts{
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

}  // namespace platform
