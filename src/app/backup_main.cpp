#include "app/backup_main.h"

#include <optional>

#include "app/data_source.h"
#include "app/destinations.h"
#include "app/settings_names.h"
#include "app/settings_store.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/path_rules.h"
#include "platform/registry.h"

namespace app {
namespace {

// config.ini when it is there, nothing while it is absent (the registry store serves then). A file
// that is there but cannot be read throws with its name: it must never pass for "no settings".
std::optional<platform::IniFile> OpenSettingsFile(const std::string& path) {
    if (!platform::PathExists(path)) return std::nullopt;
    return platform::IniFile(path, kConfigFileMode);
}

// The counters file: in the folder the server registered, else in the server's own folder. The key
// is only read: a load writes nothing.
std::string FindCountersPath(const std::string& serverDir) {
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, kCountersKey, false);
    auto value = key ? key->Value("CounterPath") : std::nullopt;
    if (value && value->type != platform::kRegString && value->type != platform::kRegExpandString)
        throw platform::Error(platform::FormatMessage("Tipo de dado inválido para '%s'", "CounterPath"));
    std::string folder = value ? value->Text() : std::string();
    return folder.empty() ? serverDir + kCountersFile : folder + platform::PathSeparatorText() + kCountersFile;
}

}  // namespace

BackupMain::BackupMain(SettingsControls& controls, UserInterface& ui, ibman::TIbManager& ibMan, std::string configPath)
    : ConfigPath(std::move(configPath)), controls_(controls), ui_(ui), ibMan_(ibMan) {}

void BackupMain::FormCreate() {
    Busy = false;
    try {
        OpenSettingsFile(ConfigPath);
    } catch (const std::exception& error) {
        // Said at once: otherwise the window would show defaults as if there were no settings at all.
        ui_.messages.ShowError(error.what());
        return;
    }
    try {
        LoadSettings();
    } catch (const std::exception&) {
        // Start-up goes on with the schedule off; the user sees the problem on the next save or run.
    }
}

void BackupMain::LoadSettings() {
    ui_.timer.SetEnabled(false);
    if (auto file = OpenSettingsFile(ConfigPath))
        LoadSettingsFromFile(controls_, *file);
    else
        LoadSettingsFromRegistry(controls_);
    LoadDatabaseLogin();

    ServerDir = controls_.Text(TextControl::EdBrok);
    if (!platform::FileExists(ServerDir + kDataSourceFile)) ServerDir += platform::PathSeparatorText();
    if (!platform::FileExists(ServerDir + kDataSourceFile))
        throw platform::Error("Configuração do Servidor não encontrada...");

    CountersPath = FindCountersPath(ServerDir);
    platform::CreateFolder(ServerDir + "BACKUP");

    platform::IniFile dataSources(ServerDir + kDataSourceFile);
    auto definition = dataSources.ReadString(kDataSourceSection, controls_.Text(TextControl::CbBD), "");
    DatabasePath = ParseDataSource(definition).databasePath;

    if (controls_.Text(TextControl::EdDestino).empty())
        controls_.SetText(TextControl::EdDestino,
                          ServerDir + "BACKUP" + platform::PathSeparatorText() + platform::ExtractNamePart(DatabasePath) + ".GBK");
    BuildDestinations();
    if (Destinations->empty())
        throw platform::Error(platform::FormatMessage("Índice da lista fora de faixa (%d)", "0"));
    CheckDestinationNames(*Destinations);
    BackupPath = Destinations->front();

    ui_.timer.SetEnabled(controls_.Checked(CheckControl::ckActv));
}

// The manager's login comes from config.ini when it holds one; otherwise the defaults stay.
void BackupMain::LoadDatabaseLogin() {
    auto file = OpenSettingsFile(ConfigPath);
    if (!file) return;
    ibMan_.Username = file->ReadString(kSettingsSection, kDatabaseUserKey, ibMan_.Username);
    ibMan_.Password = file->ReadString(kSettingsSection, kDatabasePasswordKey, ibMan_.Password);
}

void BackupMain::Button1Click() {
    platform::IniFile file(ConfigPath, kConfigFileMode);
    SaveSettingsToFile(controls_, file);
    if (controls_.Checked(CheckControl::ckActv)) LoadSettings();
    controls_.HideWindow();
}

void BackupMain::Button2Click() {
    if (controls_.Checked(CheckControl::ckActv)) LoadSettings();
    controls_.HideWindow();
}

void BackupMain::BuildDestinations() {
    if (!Destinations) Destinations.emplace();
    *Destinations = SplitDestinations(controls_.Text(TextControl::EdDestino));
}

}  // namespace app
