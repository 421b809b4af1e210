// The verdict --status gives, from the history, the clock and the allowed age alone: one table of
// histories and what a monitor must hear of each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/history/status_verdict.h"

namespace {

using app::BackupState;
using app::DrillOutcome;
using app::RunOutcome;

// 16/12/2026 at hh:mm.
platform::DateTime At(int day, int hour, int minute = 0) {
    // Starts at 0 so that, if the encoding fails, the EXPECT reports it and the caller gets a zero
    // clock instead of an unset value; month, year, seconds and milliseconds are fixed, so only
    // day, hour and minute vary.
    platform::DateTime value = 0;
    EXPECT_TRUE(platform::TryEncodeDateTime({2026, 12, day, hour, minute, 0, 0}, value));
    return value;
}

// Builds a run that began 1.0/24/60 of a unit before it ended, one minute when the clock counts in
// days. Pass a cause and a drill outcome only where the verdict text should show them.
app::HistoryRun Run(RunOutcome outcome, platform::DateTime endedAt, std::string cause = "",
                    DrillOutcome drill = DrillOutcome::None) {
    app::HistoryRun run;
    run.startedAt = endedAt - 1.0 / 24 / 60;
    run.endedAt = endedAt;
    run.outcome = outcome;
    run.cause = std::move(cause);
    run.drill = drill;
    // With no drill the drill's time stays 0; otherwise the drill ends with the run, which is the
    // date the verdicts print, as in "drill passed 16/12/2026" for a run ended on the 16th.
    run.drillEndedAt = drill == DrillOutcome::None ? 0 : endedAt;
    return run;
}

// One row of the table: the history as ReadHistoryFile would hand it over, then the state and the
// exact text the verdict must give for it.
struct VerdictCase {
    const char* name;
    std::vector<app::HistoryRun> runs;
    std::size_t unreadableLines = 0;
    bool newestUnreadable = false;
    std::string readError;
    BackupState state;
    std::string text;
};

class StatusVerdict : public ::testing::TestWithParam<VerdictCase> {};

// Each field of the row is copied into a fresh HistoryFile, so every case is judged alone, with no
// state shared between rows.
TEST_P(StatusVerdict, JudgesTheHistoryAtTheClock) {
    const VerdictCase& c = GetParam();
    app::HistoryFile history;
    history.runs = c.runs;
    history.unreadableLines = c.unreadableLines;
    history.newestUnreadable = c.newestUnreadable;
    history.readError = c.readError;
    // Judged on the 17th at 09:00, allowing 26 hours.
    const app::StatusVerdict verdict = app::JudgeBackups(history, At(17, 9), 26);
    EXPECT_EQ(verdict.state, c.state);
    EXPECT_EQ(verdict.text, c.text);
}

// Runs are listed oldest first, and the last one decides the state. An earlier success only adds
// its "last good backup" date, and an unreadable newest line or a read error outranks any readable
// run. The lambda turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Histories, StatusVerdict,
    ::testing::Values(
        VerdictCase{"RecentSuccess",
                    {Run(RunOutcome::Ok, At(17, 3))},
                    0,
                    false,
                    "",
                    BackupState::Ok,
                    "ok: last good backup 17/12/2026 03:00"},
        VerdictCase{"SuccessWithADrill",
                    {Run(RunOutcome::Ok, At(16, 3), "", DrillOutcome::Passed), Run(RunOutcome::Ok, At(17, 3))},
                    0,
                    false,
                    "",
                    BackupState::Ok,
                    "ok: last good backup 17/12/2026 03:00, drill passed 16/12/2026"},
        VerdictCase{"JustWithinTheAge",
                    {Run(RunOutcome::Ok, At(16, 7, 1))},
                    0,
                    false,
                    "",
                    BackupState::Ok,
                    "ok: last good backup 16/12/2026 07:01"},
        VerdictCase{"OlderThanAllowed",
                    {Run(RunOutcome::Ok, At(16, 6, 59))},
                    0,
                    false,
                    "",
                    BackupState::Stale,
                    "stale: last good backup 16/12/2026 06:59"},
        // A clock set back must not make an old backup look fresh forever.
        VerdictCase{"EndedInTheFuture",
                    {Run(RunOutcome::Ok, At(18, 3))},
                    0,
                    false,
                    "",
                    BackupState::Stale,
                    "stale: last good backup 18/12/2026 03:00"},
        VerdictCase{"NewestFailedAfterASuccess",
                    {Run(RunOutcome::Ok, At(16, 3)), Run(RunOutcome::Failed, At(17, 3), "disco cheio")},
                    0,
                    false,
                    "",
                    BackupState::Failed,
                    "failed: 17/12/2026 03:00 disco cheio; last good backup 16/12/2026 03:00"},
        VerdictCase{"NewestCancelled",
                    {Run(RunOutcome::Cancelled, At(17, 3))},
                    0,
                    false,
                    "",
                    BackupState::Failed,
                    "cancelled: 17/12/2026 03:00; no good backup"},
        VerdictCase{"FailedDrillIsTold",
                    {Run(RunOutcome::Failed, At(17, 3), "teste falhou", DrillOutcome::Failed)},
                    0,
                    false,
                    "",
                    BackupState::Failed,
                    "failed: 17/12/2026 03:00 teste falhou; no good backup, drill failed 17/12/2026"},
        VerdictCase{"NoHistory", {}, 0, false, "", BackupState::Stale, "stale: no backup run in the history"},
        VerdictCase{
            "OnlyUnreadableLines", {}, 3, true, "", BackupState::Stale, "stale: no readable backup run in the history"},
        // An unreadable newest line may hide a failure: never reported as the older success.
        VerdictCase{"NewestLineUnreadable",
                    {Run(RunOutcome::Ok, At(17, 3))},
                    1,
                    true,
                    "",
                    BackupState::Unreadable,
                    "unreadable: the newest line of the history cannot be read; last good backup 17/12/2026 03:00"},
        VerdictCase{"HistoryCannotBeRead",
                    {},
                    0,
                    false,
                    "Não foi possível ler h.jsonl: Permissão negada",
                    BackupState::Unreadable,
                    "unreadable: Não foi possível ler h.jsonl: Permissão negada"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
