#pragma once
// How the backups stand, judged from the history alone: whether the newest run succeeded and the
// last good backup is recent enough. A pure function of the runs, the clock and the allowed age.

#include <string>

#include "app/history/run_history.h"
#include "platform/date_time.h"

namespace app {

enum class BackupState {
    Ok,          // the newest run succeeded, within the allowed age
    Failed,      // the newest run failed or was cancelled
    Stale,       // the last good backup is older than allowed, or there is none
    Unreadable,  // the history, or its newest line, cannot be read: the last run is not known
};

struct StatusVerdict {
    BackupState state = BackupState::Stale;
    std::string text;                       // one line: "ok: last good backup dd/mm/yyyy hh:nn", ...
    const HistoryRun* lastGood = nullptr;   // into the history judged
    const HistoryRun* lastDrill = nullptr;  // the newest run with a drill
};

// "ok", "failed", "stale" or "unreadable".
const char* StateText(BackupState state);

StatusVerdict JudgeBackups(const HistoryFile& history, platform::DateTime now, double maxAgeHours);

}  // namespace app
