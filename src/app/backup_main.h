#pragma once
// The core of the settings window: loads and saves the settings through its controls, keeps the
// fields derived from them, and runs backups. It knows no widgets: the user interface reaches it
// through SettingsControls and UserInterface.

#include <optional>
#include <string>
#include <vector>

#include "app/settings_controls.h"
#include "app/user_interface.h"
#include "ibman/ib_manager.h"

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
    // after the busy indicator is gone.
    void ExecutarAgora1Click() { RunBackup(); }
    void RunBackup();
    void PrepareNames();
    void CopyToDestinations();
    void PruneOldCopies();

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

    // Whether the latest run recorded its backup, and whether its zip packing failed (which the
    // window does not show; the backup then stays uncompressed).
    bool LastRunRecorded() const { return lastRunRecorded_; }
    bool LastRunZipFailed() const { return lastRunZipFailed_; }

private:
    int CopiesToKeep() const;
    // base with its extension replaced by stamp, "-", the archive number and ".ZIP" or ".CAB".
    std::string ArchiveName(const std::string& base, const std::string& stamp) const;
    void LoadDatabaseLogin();

    SettingsControls& controls_;
    UserInterface& ui_;
    ibman::TIbManager& ibMan_;
    bool lastRunRecorded_ = false;
    bool lastRunZipFailed_ = false;
};

}  // namespace app
