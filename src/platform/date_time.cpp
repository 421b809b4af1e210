/*
 * Converts date-times between the settings' day count and calendar fields by counting civil days
 * and subtracting the count of 30 December 1899, with the time of day as a fraction of
 * kMillisecondsPerDay.
 */
#include "platform/date_time.h"

#include <cmath>

namespace platform {
namespace {

// Days from 1 March of year 0 arithmetic, valid for the whole Gregorian range we meet.
long DaysFromCivil(int year, int month, int day) {
    // January and February count as months of the year before, so a leap day falls at the end of
    // the counted year.
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long days, int& year, int& month, int& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

const long kEpochDays = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool TryEncodeDateTime(const DateTimeParts& p, DateTime& result) {
    // DaysInMonth is reached only after month is known to be 1 to 12, so its table index stays in
    // range; 1900 is not a leap year but 2000 is.
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        return false;
    double days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kEpochDays);
    double time = ((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond;
    // Example: 1 January 1900 12:00 is 2 days after the epoch plus half a day, giving 2.5.
    result = days + time / kMillisecondsPerDay;
    return true;
}

DateTimeParts DecodeDateTime(DateTime value) {
    // Rounding to whole milliseconds first keeps a value a tiny float error below a millisecond
    // boundary from landing on the millisecond before.
    long long totalMs = std::llround(value * kMillisecondsPerDay);
    long long days = totalMs / static_cast<long long>(kMillisecondsPerDay);
    long long ms = totalMs % static_cast<long long>(kMillisecondsPerDay);
    // Integer division truncates toward zero, so a negative remainder is moved up a day and the
    // day count down one: -0.25 gives day -1 at 18:00, 29 December 1899.
    if (ms < 0) {
        ms += static_cast<long long>(kMillisecondsPerDay);
        --days;
    }
    DateTimeParts parts;
    CivilFromDays(static_cast<long>(days + kEpochDays), parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(ms / 3600000);
    parts.minute = static_cast<int>(ms / 60000 % 60);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.millisecond = static_cast<int>(ms % 1000);
    return parts;
}

// trunc goes toward zero, so -1.25 has date part -1 and time part -0.25.
double DatePart(DateTime value) { return std::trunc(value); }

double TimePart(DateTime value) { return value - std::trunc(value); }

}  // namespace platform
