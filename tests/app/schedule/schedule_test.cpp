/*
 * Tests app::BackupDue, which takes the current time, the start, end and repeat-interval texts and
 * the last backup time, and tells whether a tick should start a backup. A table pins the slot
 * boundaries, the tolerance window and what a last backup blocks. Further tests check repeated
 * ticks within one slot, invalid time texts and the order in which the texts are converted. The
 * file also checks app::NormalizeTime's reshaping of typed times and the key filters for the time
 * and copy-count boxes. All times are built on one fixed day by At.
 */
#include "app/schedule/schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "app/schedule/schedule_times.h"
#include "platform/error.h"

namespace {

// 31 May 2004 at the given time, plus whole days.
platform::DateTime At(int hour, int minute, int second, int days = 0) {
    platform::DateTime value = 0;
    platform::TryEncodeDateTime({2004, 5, 31, hour, minute, second, 0}, value);
    // Whole days add as whole units, so days = -1 gives the same clock time a day earlier, as the
    // "backup of yesterday" row uses.
    return value + days;
}

// Passed as the last backup time when no backup has been made.
constexpr platform::DateTime kNever = 0.0;

struct DueCase {
    const char* name;
    app::ScheduleTexts texts;
    platform::DateTime now;
    platform::DateTime last;
    bool due;
};

void PrintTo(const DueCase& c, std::ostream* out) { *out << c.name; }

class ScheduleDecision : public ::testing::TestWithParam<DueCase> {};

TEST_P(ScheduleDecision, DecidesTheTick) {
    const auto& c = GetParam();
    EXPECT_EQ(app::BackupDue(c.now, c.texts, c.last), c.due);
}

// Texts are start, end and interval. kInitial has a single slot at 17:20, and kWorkday has slots
// every two hours from 08:00 to 18:00. kOnce's zero interval allows only the start slot.
const app::ScheduleTexts kInitial{"17:20", "17:20", "02:00"};
const app::ScheduleTexts kWorkday{"08:00", "18:00", "02:00"};
const app::ScheduleTexts kOnce{"08:00", "18:00", "00:00"};

// A slot is due from just after its time through second 29: 17:20:00 and 17:20:30 are not due,
// while 17:20:05 and 17:20:29 are. A last backup at or after the slot time, even exactly 17:20:00,
// blocks the slot, and so does one in the future. A run at the end-time slot blocks the rest of
// the day, and a window ending before its start gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduleDecision,
    ::testing::Values(
        DueCase{"exactly at the start time", kInitial, At(17, 20, 0), kNever, false},
        DueCase{"first tick after the start", kInitial, At(17, 20, 5), kNever, true},
        DueCase{"last second of the tolerance", kInitial, At(17, 20, 29), kNever, true},
        DueCase{"tolerance over", kInitial, At(17, 20, 30), kNever, false},
        DueCase{"before the start", kInitial, At(17, 19, 55), kNever, false},
        DueCase{"slot already backed up", kInitial, At(17, 20, 10), At(17, 20, 7), false},
        DueCase{"backup of yesterday", kInitial, At(17, 20, 10), At(17, 20, 9, -1), true},
        DueCase{"backup ended after the end time blocks the day", kInitial, At(17, 20, 10), At(17, 20, 0), false},
        DueCase{"second slot", kWorkday, At(10, 0, 5), At(8, 0, 40), true},
        DueCase{"second slot already backed up", kWorkday, At(10, 0, 25), At(10, 0, 20), false},
        DueCase{"between slots", kWorkday, At(11, 59, 59), At(10, 0, 40), false},
        DueCase{"slot at the end time", kWorkday, At(18, 0, 10), At(16, 0, 40), true},
        DueCase{"end time's 59th second", kWorkday, At(18, 0, 59), At(16, 0, 40), false},
        DueCase{"the end time's run blocks the rest of the day", kWorkday, At(18, 0, 20), At(18, 0, 15), false},
        DueCase{"window across midnight", app::ScheduleTexts{"22:00", "02:00", "01:00"}, At(22, 0, 10), kNever, false},
        DueCase{"last backup in the future", kWorkday, At(8, 0, 10), At(9, 0, 0, 1), false},
        DueCase{"zero interval runs at the start", kOnce, At(8, 0, 10), kNever, true},
        DueCase{"zero interval never repeats", kOnce, At(10, 0, 10), At(8, 0, 20), false},
        DueCase{"zero interval without a backup today", kOnce, At(10, 0, 10), kNever, false}));

// Before the fix every tick inside the tolerance ran again; now a quick backup runs once per slot.
TEST(ScheduleDecision, QuickBackupRunsOncePerSlot) {
    // Ticks every five seconds from 17:20:01 to 17:20:56. Only the first runs; after it, last sits
    // inside the slot, so every later tick, inside the tolerance or not, is refused.
    platform::DateTime last = kNever;
    int runs = 0;
    for (int second = 1; second < 60; second += 5) {
        if (app::BackupDue(At(17, 20, second), {"17:20", "19:20", "01:00"}, last)) {
            ++runs;
            // Moving last just past the tick is what makes the later ticks of this slot find it
            // done.
            last = At(17, 20, second + 1);  // the backup took a second
        }
    }
    EXPECT_EQ(runs, 1);
}

TEST(ScheduleDecision, TimeTextsThatAreNoTimeFail) {
    try {
        // An hour of 25 makes the end text fail, quoted as typed in the message.
        app::BackupDue(At(17, 20, 5), {"17:20", "25:00", "02:00"}, kNever);
        FAIL();
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "'25:00' não é um horário válido");
    }
    // The end time with its grace seconds appended is converted as one text.
    try {
        // The end text gets ":59" appended before conversion, so the whole "17:20:00:59" is what
        // fails.
        app::BackupDue(At(17, 20, 5), {"17:20", "17:20:00", "02:00"}, kNever);
        FAIL();
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "'17:20:00:59' não é um horário válido");
    }
    // The other texts are converted only once the tests before them have passed.
    EXPECT_FALSE(app::BackupDue(At(17, 20, 5), {"x", "17:20", "y"}, At(18, 0, 0)));
    // With a good start and end and no last backup, the bad interval "y" is reached and throws.
    EXPECT_THROW(app::BackupDue(At(17, 20, 5), {"17:20", "17:20", "y"}, kNever), platform::Error);
}

struct NormalizeCase {
    const char* typed;
    std::optional<std::string> normal;  // nothing: refused
};

void PrintTo(const NormalizeCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class NormalizeTime : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTime, GivesHoursAndMinutesOrRefuses) {
    const auto& c = GetParam();
    if (c.normal)
        EXPECT_EQ(app::NormalizeTime(c.typed), *c.normal);
    else
        EXPECT_THROW(app::NormalizeTime(c.typed), platform::Error);
}

// One or two digits are hours ("8" gives 08:00). Three digits are two hour digits and a
// tens-of-minutes digit ("123" gives 12:30), so "930" would be hour 93 and is refused. Four digits
// are HH:MM, and empty gives 00:00. Hour 24, five digits, a trailing colon and a letter are all
// refused.
INSTANTIATE_TEST_SUITE_P(Table, NormalizeTime,
                         ::testing::Values(NormalizeCase{"8", "08:00"}, NormalizeCase{"12", "12:00"},
                                           NormalizeCase{"123", "12:30"}, NormalizeCase{"930", std::nullopt},
                                           NormalizeCase{"1234", "12:34"}, NormalizeCase{"", "00:00"},
                                           NormalizeCase{"7:5", "07:05"}, NormalizeCase{"12345", std::nullopt},
                                           NormalizeCase{"24", std::nullopt}, NormalizeCase{"25:00", std::nullopt},
                                           NormalizeCase{"23:59", "23:59"}, NormalizeCase{"0", "00:00"},
                                           NormalizeCase{"12:", std::nullopt}, NormalizeCase{"1a", std::nullopt}));

// The keys of a text that a filter lets through.
std::string Passing(void (*filter)(char&), const std::string& keys) {
    // Each key goes through filter, which zeroes a key it refuses; only keys left nonzero are
    // kept.
    std::string passed;
    for (char key : keys) {
        filter(key);
        if (key != 0) passed += key;
    }
    return passed;
}

TEST(KeyFilters, TimeBoxesTakeDigitsColonAndBackspace) {
    // Backspace must pass so the box can still be edited; space, "-", "/" and ";" are dropped.
    EXPECT_EQ(Passing(app::FilterTimeKey, "a0123456789 :-/\b;x"), "0123456789:\b");
}

TEST(KeyFilters, CopyCountTakesDigitsAndBackspace) {
    // Unlike the time boxes, ":" is refused here.
    EXPECT_EQ(Passing(app::FilterCountKey, "a0123456789 :-\b"), "0123456789\b");
}

}  // namespace
