#pragma once
// The core of the settings window: loads and saves the settings through its controls, keeps the
// fields derived from them, and runs backups. It knows no widgets: the user interface reaches it
// through SettingsControls and UserInterface.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/archive_format.h"
#include "app/last_result.h"
#include "app/settings_controls.h"
#include "app/user_interface.h"
#include "app/work_folders.h"
#include "ibman/ib_manager.h"
#include "platform/date_time.h"

namespace app {

class BackupMain {
public:
    BackupMain(SettingsControls& controls, UserInterface& ui, ibman::TIbManager& ibMan, std::string configPath);

    // Window creation: sets the fields and loads the settings; a failed load is silent.
    void FormCreate();
    // Reads the store in use into the controls and derives the fields below. Throws when the
    // server's data-source file cannot be found, and on the other load failures.
    void LoadSettings();
    // "Salvar": writes config.ini, reloads when "Ativar" is checked, hides the window.
    void Button1Click();
    // "Cancelar": reloads when "Ativar" is checked, hides the window.
    void Button2Click();
    void BuildDestinations();

    // "Executar Agora", and the schedule: one backup run. Errors raised inside it reach the caller
    // after the busy indicator is gone; so do copies, archives and prunings that failed, in one
    // error naming each, once every step of the run has been tried. A run of the same settings
    // file going on in another process refuses this one with an error.
    void ExecutarAgora1Click() { RunBackup(); }
    void RunBackup();
    void PrepareNames();
    // Copies the run's result (its archive, or its backup when there is none) to destinations 1 to
    // n-1, and deletes the oldest dated copies beyond the count to keep in every destination. What
    // fails is noted for the end of the run.
    void CopyToDestinations();
    void PruneOldCopies();
    // Stops the program's runs: the one waiting for the tool fails at once, and no other starts.
    // A run past the tool finishes.
    void CancelRuns();

    // The schedule's tick: starts a run when one is due. The timer is off during the tick and on
    // again after it, also when the tick fails; its errors reach the caller.
    void Timer1Timer();
    // "Reconfigurar Timer": the last backup counts as never done.
    void SpeedButton1Click();
    // Leaving a time box: its text becomes "hh:nn", or "Hora digitada Inválida!" is thrown and the
    // text stays as typed.
    void EdHoraExit(TextControl box);

    // Fields derived by the load and the run.
    std::string CountersPath;
    std::string ServerDir;
    std::string DatabasePath;
    std::string BackupPath;
    std::string ArchiveBase;
    bool Busy = false;
    std::string ConfigPath;
    std::string StampSuffix;
    std::optional<std::vector<std::string>> Destinations;
    int ArchiveNumber = 0;

    // Whether the latest run recorded its backup.
    bool LastRunRecorded() const { return lastRunRecorded_; }

    // How the latest run went: this program's, or the one kept beside the settings when it is newer
    // (another process's, or one from before a restart). Nothing before any run.
    std::optional<LastResult> LastRunResult() const;
    // Told each run's result as soon as it is known, before any box about it: the desktop shows it
    // in the tray, and a failed scheduled run in a notice as well.
    std::function<void(const LastResult& result, bool scheduled)> OnRunResult;

private:
    void Run(bool scheduled);
    // Run, keeping the result of a run that got past its refusals, whichever way it ends.
    void RunKeepingResult(bool scheduled);
    // The run ends now: its result is kept and told.
    void KeepResult(bool succeeded, const std::string& cause, bool scheduled);
    // Runs the tool into the work folder and gives the finished backup its name; false when the
    // tool failed or was cancelled.
    bool WriteBackup();
    // Packs the backup into the run's archive; on failure the backup stays and the failure is noted.
    void Pack(BusyIndicator& indicator);
    void NoteFailure(const std::string& text) { failures_.push_back(text); }
    int CopiesToKeep() const;
    // base with its extension replaced by stamp, "-", the archive number and ".ZIP" or ".CAB".
    std::string ArchiveName(const std::string& base, const std::string& stamp) const;
    // The name of the run's copy in a further destination whose name is destinationName.
    std::string CopyName(const std::string& destinationName) const;
    void LoadDatabaseLogin();

    SettingsControls& controls_;
    UserInterface& ui_;
    ibman::TIbManager& ibMan_;
    bool lastRunRecorded_ = false;
    bool cancelled_ = false;
    // The run in progress: its work folders, its result (the archive, or the backup) and what failed.
    std::optional<WorkFolders> work_;
    std::unique_ptr<ArchiveFormat> format_;
    std::string resultPath_;
    bool packed_ = false;
    std::vector<std::string> failures_;
    // The latest backup of this program, also when its record could not be written: the schedule
    // never runs a slot twice because a settings file refused the record.
    platform::DateTime lastBackupHere_ = 0;
    // The latest run got past its refusals: there is a result to keep.
    bool runStarted_ = false;
    std::optional<LastResult> lastResult_;
};

}  // namespace app
