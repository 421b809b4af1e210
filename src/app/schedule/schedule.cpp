#include "app/schedule/schedule.h"

#include <cmath>

#include "app/schedule/schedule_times.h"

namespace app {
namespace {

constexpr const char* kTolerance = "00:00:30";
constexpr const char* kEndGrace = ":59";

// Whole milliseconds of a time of day, so that the slot arithmetic is exact.
long long Milliseconds(platform::DateTime time) { return std::llround(time * platform::kMillisecondsPerDay); }

}  // namespace

bool BackupDue(platform::DateTime now, const ScheduleTexts& texts, platform::DateTime lastBackup) {
    const double today = platform::DatePart(now);
    // A backup that ended after today's end time, or a last time in the future, blocks the day.
    if (today + StrToTime(texts.end) <= lastBackup) return false;
    const long long time = Milliseconds(platform::TimePart(now));
    const long long start = Milliseconds(StrToTime(texts.start));
    if (time <= start) return false;
    if (time >= Milliseconds(StrToTime(texts.end + kEndGrace))) return false;

    const long long interval = Milliseconds(StrToTime(texts.interval));
    const long long sinceStart = time - start;
    // A zero interval is a single slot at the start time.
    const long long slotOffset = interval > 0 ? sinceStart / interval * interval : 0;
    if (sinceStart - slotOffset >= Milliseconds(StrToTime(kTolerance))) return false;
    // Several ticks fall inside the tolerance: only the first that finds no backup of this slot runs.
    const platform::DateTime slotStart = today + (start + slotOffset) / platform::kMillisecondsPerDay;
    return lastBackup < slotStart;
}

}  // namespace app
