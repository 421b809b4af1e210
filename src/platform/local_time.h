#pragma once
// A moment as the local clock shows it, by the zone's rules (the TZ variable on POSIX), summer
// time included.

#include <cstdint>
#include <optional>

#include "platform/date_time.h"

namespace platform {

// Nothing when the moment is beyond what the system can convert.
std::optional<DateTimeParts> LocalTimeOf(std::int64_t secondsSince1970);

// The system's clock now in local time, with none of the overrides that clock.h's Now() obeys.
DateTime SystemNow();

}  // namespace platform
