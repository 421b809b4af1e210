#pragma once
// Date-times as the day count the settings store: whole days since 30 December 1899, the time of day
// as the fraction.

#include <string>

namespace platform {

using DateTime = double;

inline constexpr double kMillisecondsPerDay = 86400000.0;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// False when a field is out of range (month 13, 30 February, hour 24, ...).
bool TryEncodeDateTime(const DateTimeParts& parts, DateTime& result);
DateTimeParts DecodeDateTime(DateTime value);

// The whole day and the time of day of a date-time.
double DatePart(DateTime value);
double TimePart(DateTime value);

}  // namespace platform
