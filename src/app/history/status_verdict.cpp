/*
 * Judges the backups from a read history: one pass finds the newest good run and the newest
 * drilled run, and the first matching case, in order, sets the state (unreadable file, no runs,
 * unreadable newest line, failed newest run, old or future last good backup, else ok). The verdict
 * points into history.runs, so the history must outlive it.
 */
#include "app/history/status_verdict.h"

#include "app/settings/conversions.h"

namespace app {

const char* StateText(BackupState state) {
    switch (state) {
        case BackupState::Ok: return "ok";
        case BackupState::Failed: return "failed";
        case BackupState::Stale: return "stale";
        case BackupState::Unreadable: return "unreadable";
    }
    // Reached only for a value outside the enumeration, which is reported as unreadable.
    return "unreadable";
}

StatusVerdict JudgeBackups(const HistoryFile& history, platform::DateTime now, double maxAgeHours) {
    const auto& runs = history.runs;
    StatusVerdict verdict;
    // Later runs overwrite earlier ones, so the last match in the list wins.
    for (const auto& run : runs) {
        if (run.outcome == RunOutcome::Ok) verdict.lastGood = &run;
        if (run.drill != DrillOutcome::None) verdict.lastDrill = &run;
    }
    std::string goodText = verdict.lastGood ? "last good backup " + ShortDateTimeText(verdict.lastGood->endedAt)
                                            : std::string("no good backup");
    // Only the first ten characters, the date of "dd/mm/yyyy hh:nn".
    if (verdict.lastDrill)
        goodText += std::string(", drill ") + DrillText(verdict.lastDrill->drill) + " " +
                    ShortDateTimeText(verdict.lastDrill->drillEndedAt).substr(0, 10);

    if (!history.readError.empty()) {
        // A history that cannot be read says nothing about the last run: never "no history".
        verdict.state = BackupState::Unreadable;
        verdict.text = "unreadable: " + history.readError;
    } else if (runs.empty()) {
        verdict.state = BackupState::Stale;
        verdict.text = history.unreadableLines ? "stale: no readable backup run in the history"
                                               : "stale: no backup run in the history";
    } else if (history.newestUnreadable) {
        // The newest run may have failed: a monitor hears of it instead of an older success.
        verdict.state = BackupState::Unreadable;
        verdict.text = "unreadable: the newest line of the history cannot be read; " + goodText;
    } else if (const auto& newest = runs.back(); newest.outcome != RunOutcome::Ok) {
        verdict.state = BackupState::Failed;
        verdict.text = std::string(OutcomeText(newest.outcome)) + ": " + ShortDateTimeText(newest.endedAt) +
                       (newest.cause.empty() ? "" : " " + newest.cause) + "; " + goodText;
    } else if (const double age = (now - verdict.lastGood->endedAt) * 24; age < 0 || age > maxAgeHours) {
        verdict.state = BackupState::Stale;
        verdict.text = "stale: " + goodText;
    } else {
        verdict.state = BackupState::Ok;
        verdict.text = "ok: " + goodText;
    }
    return verdict;
}

}  // namespace app
