#pragma once
// The core the settings window and the headless modes drive: the settings, the runs and the
// schedule, each its own unit. It knows no widgets: the user interface reaches it through
// SettingsControls and UserInterface. docs/names.md maps the window's handlers to these calls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/run/backup_runner.h"
#include "app/schedule/schedule_tick.h"
#include "app/settings/settings.h"

namespace app {

class BackupCore {
public:
    BackupCore(SettingsControls& controls, UserInterface& ui, ibman::TIbManager& ibMan, std::string configPath);

    void LoadAtStart() { settings_.LoadAtStart(); }
    void LoadSettings() { settings_.LoadSettings(); }
    std::vector<std::string> ProblemsBeforeSaving() const { return settings_.ProblemsBeforeSaving(); }
    void SaveSettings() { settings_.SaveSettings(); }
    void DiscardChanges() { settings_.DiscardChanges(); }
    bool HasUnsavedEdits() const { return settings_.HasUnsavedEdits(); }
    void BuildDestinations() { settings_.BuildDestinations(); }
    void NormalizeTimeBox(TextControl box) { settings_.NormalizeTimeBox(box); }
    const LoadedSettings& Loaded() const { return settings_.Loaded(); }
    void SetConfigPath(std::string path) { settings_.SetConfigPath(std::move(path)); }

    void RunBackup() { runner_.RunBackup(settings_, false); }
    void CancelRuns() { runner_.CancelRuns(); }
    void ResumeRuns() { runner_.ResumeRuns(); }
    bool Busy() const { return runner_.Busy(); }
    void SetBusyForTesting(bool busy) { runner_.SetBusyForTesting(busy); }
    bool LastRunRecorded() const { return runner_.LastRunRecorded(); }
    const RunNames& LastRunNames() const { return runner_.LastRunNames(); }
    int ArchiveNumber() const { return runner_.ArchiveNumber(); }
    std::optional<LastResult> LastRunResult() const { return runner_.LastRunResult(settings_.ConfigPath()); }
    void SetResultListener(std::function<void(const LastResult& result, bool scheduled)> listener) {
        runner_.SetResultListener(std::move(listener));
    }
    void SetHistoryFailureListener(std::function<void(const std::string& reason)> listener) {
        runner_.SetHistoryFailureListener(std::move(listener));
    }

    void OnScheduleTick() { schedule_.OnScheduleTick(); }
    void ResetLastBackup() { schedule_.ResetLastBackup(); }

private:
    Settings settings_;
    BackupRunner runner_;
    ScheduleTick schedule_;
};

}  // namespace app
