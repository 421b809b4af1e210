// When a drill is owed, and what makes a restore fail to prove its backup.

#include "app/run/restore_drill.h"

#include <gtest/gtest.h>

#include "platform/date_time.h"

namespace {

// Encodes an hour in December 2026; a date that cannot be encoded fails the test but still returns
// 0.
platform::DateTime At(int day, int hour) {
    platform::DateTime value = 0;
    EXPECT_TRUE(platform::TryEncodeDateTime({2026, 12, day, hour, 0, 0, 0}, value));
    return value;
}

// A successful run whose drill, if any, ended when the run did; drillEndedAt stays 0 when no drill
// was made.
app::HistoryRun Run(app::DrillOutcome drill, platform::DateTime at) {
    app::HistoryRun run;
    run.outcome = app::RunOutcome::Ok;
    run.startedAt = run.endedAt = at;
    run.drill = drill;
    run.drillEndedAt = drill == app::DrillOutcome::None ? 0 : at;
    return run;
}

struct DueCase {
    const char* name;
    app::DrillCadence cadence;
    std::vector<app::HistoryRun> history;
    bool due;
};

void PrintTo(const DueCase& c, std::ostream* out) { *out << c.name; }

class DrillDue : public ::testing::TestWithParam<DueCase> {};

// Now is the 16th at 03:00 in every case.
TEST_P(DrillDue, FollowsTheCadenceAndTheLastDrill) {
    const auto& c = GetParam();
    EXPECT_EQ(app::DrillDue(c.cadence, c.history, At(16, 3)), c.due);
}

using app::DrillCadence;
using app::DrillOutcome;

// The weekly and daily cases bracket the period: a pass exactly six days back is not due, a pass
// on the 9th at 23:00 (six days and four hours back) is, and a daily pass 23 hours back is due. A
// newer run without a drill does not reset the wait, a failed drill makes one owed despite an
// earlier pass, and a pass dated after now counts as owed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrillDue,
    ::testing::Values(
        DueCase{"Never", DrillCadence::Never, {}, false},
        DueCase{"EveryRun", DrillCadence::EveryRun, {Run(DrillOutcome::Passed, At(16, 2))}, true},
        DueCase{"WeeklyNoDrillYet", DrillCadence::Weekly, {Run(DrillOutcome::None, At(15, 3))}, true},
        DueCase{"WeeklyPassedSixDaysAgo",
                DrillCadence::Weekly,
                {Run(DrillOutcome::Passed, At(10, 3)), Run(DrillOutcome::None, At(15, 3))},
                false},
        DueCase{"WeeklyPassedSevenDaysAgo", DrillCadence::Weekly, {Run(DrillOutcome::Passed, At(9, 23))}, true},
        DueCase{"WeeklyLastDrillFailed",
                DrillCadence::Weekly,
                {Run(DrillOutcome::Passed, At(14, 3)), Run(DrillOutcome::Failed, At(15, 3))},
                true},
        DueCase{"WeeklyPassedAheadOfTheClock", DrillCadence::Weekly, {Run(DrillOutcome::Passed, At(20, 3))}, true},
        DueCase{"DailyPassedEarlierToday", DrillCadence::Daily, {Run(DrillOutcome::Passed, At(16, 0))}, false},
        // The schedule's slot comes back a day later to the minute, or a little earlier.
        DueCase{"DailyPassedYesterdayAtALaterHour", DrillCadence::Daily, {Run(DrillOutcome::Passed, At(15, 4))}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds each backup line to TableCounts in order, so a count line is paired with the table line
// before it.
ibman::TableCounts Counts(const std::vector<std::string>& lines) {
    ibman::TableCounts counts;
    for (const auto& line : lines) counts.Take(line);
    return counts;
}

struct FailureCase {
    const char* name;
    std::vector<std::string> restoreLines;
    bool toolSucceeded;
    std::string failure;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RestoreFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RestoreFailure, NamesTheFirstDifference) {
    // The backup holds CLIENTES with 3 records, VAZIA with 0 and PEDIDOS with 7.
    const auto backup = Counts({"gbak:    writing data for table CLIENTES", "gbak:3 records written",
                                "gbak:    writing data for table VAZIA", "gbak:0 records written",
                                "gbak:    writing data for table PEDIDOS", "gbak:7 records written"});
    ibman::RestoreOutput restore;
    for (const auto& line : GetParam().restoreLines) restore.Take(line);
    // The last argument is the text returned when the tool itself failed, as ToolFailed shows.
    EXPECT_EQ(app::RestoreFailure(backup, restore, GetParam().toolSucceeded, "o gbak terminou com o código 1"),
              GetParam().failure);
}

// Whole shows that VAZIA, absent from the restore, is no difference, since it had no records.
// RecordsMissing gives 7 against 5 for PEDIDOS; TableMissing counts the absent PEDIDOS as 0;
// TableOnlyInTheRestore names a table the backup never had. An error line or an offline notice
// fails the drill even when the tool ends well.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreFailure,
    ::testing::Values(
        FailureCase{"Whole",
                    {"gbak:restoring data for table CLIENTES", "gbak:   3 records restored",
                     "gbak:restoring data for table PEDIDOS", "gbak:   7 records restored"},
                    true,
                    ""},
        FailureCase{"RecordsMissing",
                    {"gbak:restoring data for table CLIENTES", "gbak:   3 records restored",
                     "gbak:restoring data for table PEDIDOS", "gbak:   5 records restored"},
                    true,
                    "a tabela PEDIDOS tem 7 registros no backup e 5 na base restaurada"},
        FailureCase{"TableMissing",
                    {"gbak:restoring data for table CLIENTES", "gbak:   3 records restored"},
                    true,
                    "a tabela PEDIDOS tem 7 registros no backup e 0 na base restaurada"},
        // The tool may call a restore that left indices inactive a success.
        FailureCase{"OfflineThoughEndedWell",
                    {"gbak:restoring data for table CLIENTES", "gbak:   3 records restored",
                     "gbak:restoring data for table PEDIDOS", "gbak:   7 records restored",
                     "gbak:Database is not online due to failure to activate one or more indices."},
                    true,
                    "a base restaurada ficou fora do ar: Database is not online due to failure to activate one or more "
                    "indices."},
        FailureCase{"ErrorLineThoughEndedWell",
                    {"gbak: ERROR:expected data attribute", "gbak:restoring data for table CLIENTES"},
                    true,
                    "o gbak informou: ERROR:expected data attribute"},
        FailureCase{"ToolFailed", {}, false, "o gbak terminou com o código 1"},
        FailureCase{"TableOnlyInTheRestore",
                    {"gbak:restoring data for table CLIENTES", "gbak:   3 records restored",
                     "gbak:restoring data for table PEDIDOS", "gbak:   7 records restored",
                     "gbak:restoring data for table NOVA", "gbak:   2 records restored"},
                    true,
                    "a tabela NOVA tem 2 registros na base restaurada e nenhum no backup"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
