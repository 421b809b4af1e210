#include "app/run/backup_runner.h"

#include "app/history/run_history.h"
#include "app/settings/settings_names.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/run_lock.h"
#include "platform/scope_exit.h"
#include "texts/failure_text.h"

namespace app {
namespace {

constexpr const char* kBusyText = "Executando Backup...";

// The box of a failed backup names its cause: without "Verbose" there is no window above it that
// would show the tool's reasons.
std::string ToolFailureText(const std::string& cause, bool showedProgress) {
    return std::string("Houve Falha na tentativa de restaurar a Base") + kLineBreak +
           (showedProgress ? "Ligar para a Corvanta informando os problemas na janela acima..."
                           : "Ligar para a Corvanta informando o problema abaixo.") +
           kLineBreak + kLineBreak + "Causa: " + cause;
}

}  // namespace

BackupRunner::BackupRunner(UserInterface& ui, ibman::TIbManager& ibMan) : ui_(ui), ibMan_(ibMan) {}

// A run that got past its refusals leaves its result however it ends; a failed tool's is kept by
// Run itself, before the box that tells it, which may wait for hours.
void BackupRunner::RunBackup(const Settings& settings, bool scheduled) {
    if (busy_) {
        // A request that arrives while a run waits for the tool never starts a second run; the run
        // under way keeps its own result.
        ui_.messages.ShowMessage(kRunInProgressText);
        return;
    }
    runStarted_ = false;
    try {
        Run(settings, scheduled);
    } catch (const std::exception& error) {
        // Told to end while it waited on something shared: a cancel, as when the tool is cancelled.
        if (platform::IsCancel(error)) {
            if (runStarted_) KeepResult(settings.ConfigPath(), RunOutcome::Cancelled, kCancelledCause, scheduled);
            return;
        }
        if (runStarted_)
            KeepResult(settings.ConfigPath(), RunOutcome::Failed, ShortCause(texts::FailureText(error)), scheduled);
        throw;
    }
    if (runStarted_ && lastRunRecorded_) KeepResult(settings.ConfigPath(), RunOutcome::Ok, "", scheduled);
}

void BackupRunner::Run(const Settings& settings, bool scheduled) {
    if (cancelled_) return;
    // Another process backing up with these settings (the tray, the schedule, a timed job): a
    // scheduled tick leaves the slot to it, a request by hand is told.
    auto lock = platform::RunLock::TryAcquire(settings.ConfigPath());
    if (!lock) {
        if (scheduled) return;
        throw platform::Error("Já há um backup em andamento com as configurações " + settings.ConfigPath() + ".");
    }
    lastRunRecorded_ = false;
    runStarted_ = true;
    startedAt_ = 0;
    lastFacts_ = {};
    busy_ = true;
    platform::ScopeExit notBusy([this] {
        busy_ = false;
        if (resumeAfterRun_) cancelled_ = resumeAfterRun_ = false;
    });
    auto indicator = ui_.busyIndicators.ShowBusyIndicator(kBusyText);
    BackupRun run(settings.ForRun(), ibMan_, ui_.messages, *indicator, cancelled_);
    // Read once the run has named itself: the name takes the first reading of the clock.
    startedAt_ = platform::Now();
    platform::ScopeExit keepState([this, &run] {
        lastNames_ = run.Names();
        if (run.BackedUpAt()) lastBackupHere_ = *run.BackedUpAt();
        if (run.Recorded()) archiveNumber_ = *run.Recorded();
        lastRunRecorded_ = run.Recorded().has_value();
        lastFacts_ = run.Facts();
    });
    if (run.Run()) return;
    // A cancel is what the user or the system asked for: no failure, and nobody to call about it.
    if (cancelled_ || ibMan_.LastRunCancelled()) {
        KeepResult(settings.ConfigPath(), RunOutcome::Cancelled, kCancelledCause, scheduled);
        return;
    }
    const std::string cause = ToolFailureCause(ibMan_.RecentLines(), ibMan_.LastStartError());
    KeepResult(settings.ConfigPath(), RunOutcome::Failed, cause, scheduled);
    ui_.messages.ShowMessage(ToolFailureText(cause, run.ShowedProgress()));
}

void BackupRunner::CancelRuns() {
    cancelled_ = true;
    resumeAfterRun_ = false;
    ibMan_.Cancel();
}

void BackupRunner::ResumeRuns() {
    if (busy_)
        resumeAfterRun_ = true;
    else
        cancelled_ = false;
}

void BackupRunner::KeepResult(const std::string& configPath, RunOutcome outcome, const std::string& cause,
                              bool scheduled) {
    const LastResult result{platform::Now(), outcome == RunOutcome::Ok, outcome == RunOutcome::Failed ? cause : "",
                            outcome == RunOutcome::Cancelled};
    lastResult_ = result;
    try {
        WriteLastResult(configPath, result);
    } catch (const std::exception&) {
        // A settings folder the tool may not write: the result lasts as long as the program.
    }
    try {
        // A run refused while being named ends where it starts.
        AppendHistory(configPath,
                      {startedAt_ ? startedAt_ : result.endedAt, result.endedAt, outcome, cause, lastFacts_});
    } catch (const std::exception& error) {
        // The history is a record of backups, never a reason for one to fail.
        if (onHistoryFailure_) onHistoryFailure_(texts::FailureText(error));
    }
    if (onResult_) onResult_(result, scheduled);
}

std::optional<LastResult> BackupRunner::LastRunResult(const std::string& configPath) const {
    auto kept = ReadLastResult(configPath);
    if (!lastResult_ || (kept && kept->endedAt > lastResult_->endedAt)) return kept;
    return lastResult_;
}

}  // namespace app
