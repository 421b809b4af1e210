#pragma once
// Whether a scheduled backup is due at a tick, from the daily window, the repeat interval and the
// last backup. A plain function of its inputs, so that every case can be tried on a table.

#include <string>

#include "platform/date_time.h"

namespace app {

struct ScheduleTexts {
    std::string start;     // StartTime, "hh:nn"
    std::string end;       // EndTime
    std::string interval;  // RepeatInterval; "00:00" means no repetition
};

// True when the tick at `now` falls less than 30 seconds after a slot (the start time, or the start
// plus a whole number of intervals, today), before the end time's 59th second, and no backup has
// been recorded since that slot began. Throws the conversion error of a time text that is no time.
bool BackupDue(platform::DateTime now, const ScheduleTexts& texts, platform::DateTime lastBackup);

}  // namespace app
