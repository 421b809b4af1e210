#pragma once
// The wall clock in local time. Tests set it in-process; the environment variable FABRANO_NOW
// ("yyyy-mm-dd hh:nn[:ss]") starts the program's clock at that moment, from where it runs on,
// so that demos and whole-program tests can name their backups predictably.

#include <functional>

#include "platform/date_time.h"

namespace platform {

DateTime Now();
// How far the local time at that moment is ahead of UTC, in minutes (the zone's rules, summer
// time included).
int UtcOffsetMinutes(DateTime local);

// Replaces the clock for this process; an empty function brings the real clock back.
void SetClockForTesting(std::function<DateTime()> clock);

}  // namespace platform
