#pragma once
// Starts backup runs one at a time, across the program and across processes; cancels them; keeps
// what the latest run did and how it went. The run itself is a BackupRun.

#include <functional>
#include <optional>
#include <string>

#include "app/history/last_result.h"
#include "app/history/run_history.h"
#include "app/run/backup_run.h"
#include "app/settings/settings.h"
#include "app/user_interface.h"
#include "ibman/ib_manager.h"
#include "platform/date_time.h"

namespace app {

// Said to a request for a run while one is in progress.
inline constexpr const char* kRunInProgressText = "EM PROCESSO DE BACKUP...";

class BackupRunner {
public:
    BackupRunner(UserInterface& ui, ibman::TIbManager& ibMan);

    // One backup run with the settings' value at its start. Errors raised inside it reach the caller
    // after the busy indicator is gone; so do copies, archives and prunings that failed, in one
    // error naming each, once every step of the run has been tried. A run of the same settings
    // file going on in another process refuses this one with an error; a scheduled one is skipped.
    void RunBackup(const Settings& settings, bool scheduled);
    // Stops the program's runs: the one waiting for the tool fails at once, and no other starts.
    // A run past the tool finishes.
    void CancelRuns();
    // The end CancelRuns was for did not come (a logoff called off): runs start again. A run being
    // cancelled now still ends as cancelled.
    void ResumeRuns();

    bool Busy() const { return busy_; }
    // Tests stand for a run waiting for the tool.
    void SetBusyForTesting(bool busy) { busy_ = busy; }
    // Whether the latest run recorded its backup.
    bool LastRunRecorded() const { return lastRunRecorded_; }
    // The names the latest run gave its files, and the archive number its record gave.
    const RunNames& LastRunNames() const { return lastNames_; }
    int ArchiveNumber() const { return archiveNumber_; }
    // How the latest run went: this program's, or the one kept beside the settings when it is newer
    // (another process's, or one from before a restart). Nothing before any run.
    std::optional<LastResult> LastRunResult(const std::string& configPath) const;

    // The latest backup of this program, also when its record could not be written: the schedule
    // never runs a slot twice because a settings file refused the record.
    platform::DateTime LastBackupHere() const { return lastBackupHere_; }
    void ForgetLastBackup() { lastBackupHere_ = 0; }

    // Told each run's result as soon as it is known, before any box about it.
    void SetResultListener(std::function<void(const LastResult& result, bool scheduled)> listener) {
        onResult_ = std::move(listener);
    }
    // Told why a run's line could not be added to the history; the run goes on as it went.
    void SetHistoryFailureListener(std::function<void(const std::string& reason)> listener) {
        onHistoryFailure_ = std::move(listener);
    }

private:
    void Run(const Settings& settings, bool scheduled);
    // The run ends now: its result is kept, added to the history and told.
    void KeepResult(const std::string& configPath, RunOutcome outcome, const std::string& cause, bool scheduled);

    UserInterface& ui_;
    ibman::TIbManager& ibMan_;
    bool busy_ = false;
    bool cancelled_ = false;
    bool resumeAfterRun_ = false;
    // The latest run got past its refusals: there is a result to keep.
    bool runStarted_ = false;
    bool lastRunRecorded_ = false;
    RunNames lastNames_;
    int archiveNumber_ = 0;
    platform::DateTime lastBackupHere_ = 0;
    std::optional<LastResult> lastResult_;
    platform::DateTime startedAt_ = 0;
    RunFacts lastFacts_;
    std::function<void(const LastResult&, bool)> onResult_;
    std::function<void(const std::string&)> onHistoryFailure_;
};

}  // namespace app
