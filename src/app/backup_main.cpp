#include "app/backup_main.h"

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


// The counters file: in the folder the server registered, else in the server's own folder.
std::string FindCountersPath(const std::string& serverDir) {
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, kCountersKey, true);
    auto value = key->Value("CounterPath");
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
        LoadSettings();
    } catch (const std::exception&) {
        // Start-up goes on with the schedule off; the user sees the problem on the next save or run.
    }
}

void BackupMain::LoadSettings() {
    ui_.timer.SetEnabled(false);
    if (platform::FileExists(ConfigPath)) {
        platform::IniFile file(ConfigPath, kConfigFileMode);
        LoadSettingsFromFile(controls_, file);
    } else {
        LoadSettingsFromRegistry(controls_);
    }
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
    BackupPath = Destinations->front();

    ui_.timer.SetEnabled(controls_.Checked(CheckControl::ckActv));
}

// The manager's login comes from config.ini when it holds one; otherwise the defaults stay.
void BackupMain::LoadDatabaseLogin() {
    if (!platform::FileExists(ConfigPath)) return;
    platform::IniFile file(ConfigPath, kConfigFileMode);
    ibMan_.Username = file.ReadString(kSettingsSection, kDatabaseUserKey, ibMan_.Username);
    ibMan_.Password = file.ReadString(kSettingsSection, kDatabasePasswordKey, ibMan_.Password);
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
