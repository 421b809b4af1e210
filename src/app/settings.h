#pragma once
// The settings as the window edits them: loading them from their store into the controls, saving
// them, discarding the changes, and the fields the load derives. A run takes its value from here.

#include <optional>
#include <string>
#include <vector>

#include "app/run_settings.h"
#include "app/settings_controls.h"
#include "app/user_interface.h"
#include "ibman/ib_manager.h"

namespace app {

// What the last load found out from the settings.
struct LoadedSettings {
    std::string serverDir;  // ends with its separator
    std::string countersPath;
    std::string databasePath;
    std::string backupPath;  // the first destination
    std::optional<std::vector<std::string>> destinations;  // nothing before the first load
    DrillCadence drillCadence = DrillCadence::Weekly;
    std::string drillFolder;
    bool lowPriority = true;
};

class Settings {
public:
    Settings(SettingsControls& controls, UserInterface& ui, ibman::TIbManager& ibMan, std::string configPath);

    // At the window's creation: a failed load is silent, an unreadable settings file is said at once.
    void LoadAtStart();
    // Reads the store in use into the controls and derives the fields. Throws when the server's
    // data-source file cannot be found, and on the other load failures.
    void LoadSettings();
    // Writes config.ini, reloads when "Ativar" is checked, hides the window.
    void SaveSettings();
    // Reloads when "Ativar" is checked, hides the window.
    void DiscardChanges();
    void BuildDestinations();
    // Leaving a time box: its text becomes "hh:nn", or "Hora digitada Inválida!" is thrown and the
    // text stays as typed.
    void NormalizeTimeBox(TextControl box);

    // The value a run starts with. Throws when no load has derived the destinations yet, and when
    // the copy count is no whole number.
    RunSettings ForRun() const;

    const LoadedSettings& Loaded() const { return loaded_; }
    const std::string& ConfigPath() const { return configPath_; }
    void SetConfigPath(std::string path) { configPath_ = std::move(path); }

private:
    void LoadDatabaseLogin();
    void LoadDrillSettings();
    void LoadPrioritySetting();
    void ReloadAndHide();

    SettingsControls& controls_;
    UserInterface& ui_;
    ibman::TIbManager& ibMan_;
    std::string configPath_;
    LoadedSettings loaded_;
};

}  // namespace app
