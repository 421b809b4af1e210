#pragma once
// The settings as the window edits them: loading them from their store into the controls, saving
// them, discarding the changes, and the fields the load derives. A run takes its value from the
// store itself, so that it always goes by what the user last saved, never by edits in the window.

#include <optional>
#include <string>
#include <vector>

#include "app/run/run_settings.h"
#include "app/settings/settings_controls.h"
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
    // What "Salvar" tells before writing, each in a line: a schedule whose end comes before its
    // start, a server folder or data-source file that is not there, an alias the file does not
    // list, a destination list that cannot be used. Empty when there is nothing to tell.
    std::vector<std::string> ProblemsBeforeSaving() const;
    // Writes config.ini, reloads it, hides the window; the schedule runs when "Ativar" is checked.
    void SaveSettings();
    // The controls go back to what the store held at the last load; reloads when "Ativar" is
    // checked; hides the window.
    void DiscardChanges();
    // Whether the controls hold edits the store does not: a run would not use them.
    bool HasUnsavedEdits() const;
    // What the store held at the last load, as the schedule goes by it.
    const SettingsControls& Stored() const { return stored_; }
    void BuildDestinations();
    // Leaving a time box: its text becomes "hh:nn", or "Hora digitada Inválida!" is thrown and the
    // text stays as typed.
    void NormalizeTimeBox(TextControl box);

    // The value a run starts with, read from the store now; makes the server's BACKUP folder, which
    // no other load makes: reading the settings writes nothing. Throws what a load throws.
    RunSettings ForRun() const;

    const LoadedSettings& Loaded() const { return loaded_; }
    const std::string& ConfigPath() const { return configPath_; }
    void SetConfigPath(std::string path) { configPath_ = std::move(path); }

private:
    // Reads the store in use into values.
    void ReadStore(SettingsControls& values) const;
    // Derives the fields from values, step by step: a failure leaves the fields not reached as they
    // were. An empty destination gets its default in values.
    void Derive(SettingsControls& values, LoadedSettings& into) const;
    void LoadDatabaseLogin() const;
    void LoadDrillSettings(LoadedSettings& into) const;
    void LoadPrioritySetting(LoadedSettings& into) const;

    SettingsControls& controls_;
    UserInterface& ui_;
    ibman::TIbManager& ibMan_;
    std::string configPath_;
    LoadedSettings loaded_;
    PlainControls stored_;
};

}  // namespace app
