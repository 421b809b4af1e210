#include "app/settings.h"

#include "app/conversions.h"
#include "app/data_source.h"
#include "app/destination_list.h"
#include "app/schedule_times.h"
#include "app/settings_names.h"
#include "app/settings_store.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "platform/user_folders.h"

namespace app {
namespace {

// config.ini when it is there, nothing while it is absent (the registry store serves then). A file
// that is there but cannot be read throws with its name: it must never pass for "no settings".
std::optional<platform::IniFile> OpenSettingsFile(const std::string& path) {
    if (!platform::PathExists(path)) return std::nullopt;
    return platform::IniFile(path, kConfigFileAccess);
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

Settings::Settings(SettingsControls& controls, UserInterface& ui, ibman::TIbManager& ibMan, std::string configPath)
    : controls_(controls), ui_(ui), ibMan_(ibMan), configPath_(std::move(configPath)) {}

void Settings::LoadAtStart() {
    try {
        OpenSettingsFile(configPath_);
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

void Settings::LoadSettings() {
    ui_.timer.SetEnabled(false);
    if (auto file = OpenSettingsFile(configPath_))
        LoadSettingsFromFile(controls_, *file);
    else
        LoadSettingsFromRegistry(controls_);
    LoadDatabaseLogin();
    LoadDrillSettings();
    LoadPrioritySetting();

    std::string& serverDir = loaded_.serverDir;
    serverDir = controls_.Text(TextControl::ServerFolder);
    if (!platform::FileExists(serverDir + kDataSourceFile)) serverDir += platform::PathSeparatorText();
    if (!platform::FileExists(serverDir + kDataSourceFile))
        throw platform::Error("Configuração do Servidor não encontrada...");

    loaded_.countersPath = FindCountersPath(serverDir);
    platform::CreateFolder(serverDir + "BACKUP");

    platform::IniFile dataSources(serverDir + kDataSourceFile);
    auto definition = dataSources.ReadString(kDataSourceSection, controls_.Text(TextControl::DatabaseAlias), "");
    loaded_.databasePath = ParseDataSource(definition).databasePath;

    if (controls_.Text(TextControl::Destinations).empty())
        controls_.SetText(TextControl::Destinations, serverDir + "BACKUP" + platform::PathSeparatorText() +
                                                         platform::ExtractNamePart(loaded_.databasePath) + ".GBK");
    BuildDestinations();
    if (loaded_.destinations->empty())
        throw platform::Error(platform::FormatMessage("Índice da lista fora de faixa (%d)", "0"));
    CheckDestinationNames(*loaded_.destinations);
    loaded_.backupPath = loaded_.destinations->front();

    ui_.timer.SetEnabled(controls_.Checked(CheckControl::Active));
}

// The manager's login comes from config.ini when it holds one; otherwise the defaults stay.
void Settings::LoadDatabaseLogin() {
    auto file = OpenSettingsFile(configPath_);
    if (!file) return;
    ibMan_.Username = file->ReadString(kSettingsSection, kDatabaseUserKey, ibMan_.Username);
    ibMan_.Password = file->ReadString(kSettingsSection, kDatabasePasswordKey, ibMan_.Password);
}

// Kept in config.ini only; without one, the drill keeps its defaults.
void Settings::LoadDrillSettings() {
    loaded_.drillCadence = DrillCadence::Weekly;
    loaded_.drillFolder.clear();
    auto file = OpenSettingsFile(configPath_);
    if (!file) return;
    const std::string cadence = file->ReadString(kSettingsSection, kDrillCadenceKey, "3");
    static constexpr DrillCadence kCadences[] = {DrillCadence::Never, DrillCadence::EveryRun, DrillCadence::Daily,
                                                 DrillCadence::Weekly};
    if (cadence.size() != 1 || cadence[0] < '0' || cadence[0] > '3')
        throw platform::Error(std::string(kDrillCadenceKey) + "=" + cadence +
                              " não é válido: use 0 (nunca), 1 (a cada backup), 2 (uma vez por dia) ou 3 (uma vez "
                              "por semana).");
    loaded_.drillCadence = kCadences[cadence[0] - '0'];
    loaded_.drillFolder = file->ReadString(kSettingsSection, kDrillFolderKey, "");
}

// Kept in config.ini only, as the drill's settings are; without one, the backup runs at low priority.
void Settings::LoadPrioritySetting() {
    loaded_.lowPriority = true;
    auto file = OpenSettingsFile(configPath_);
    if (!file) return;
    const std::string low = file->ReadString(kSettingsSection, kLowPriorityKey, "1");
    if (low != "0" && low != "1")
        throw platform::Error(std::string(kLowPriorityKey) + "=" + low +
                              " não é válido: use 0 (prioridade normal) ou 1 (prioridade baixa).");
    loaded_.lowPriority = low == "1";
}

void Settings::SaveSettings() {
    // The user's configuration folder is the tool's to make, the first time settings go there; any
    // other missing folder is the user's mistake, and the write names the file.
    const std::string userFolder = platform::UserConfigFolder();
    if (!userFolder.empty() && platform::ExtractFileFolder(configPath_) == userFolder + "/")
        platform::CreateFolderPath(userFolder);
    platform::IniFile file(configPath_, kConfigFileAccess);
    SaveSettingsToFile(controls_, file);
    ReloadAndHide();
}

void Settings::DiscardChanges() { ReloadAndHide(); }

// With the schedule active, the derived fields follow the store; the controls show it again.
void Settings::ReloadAndHide() {
    if (controls_.Checked(CheckControl::Active)) LoadSettings();
    controls_.HideWindow();
}

void Settings::BuildDestinations() { loaded_.destinations = SplitDestinations(controls_.Text(TextControl::Destinations)); }

void Settings::NormalizeTimeBox(TextControl box) {
    std::string normal;
    try {
        normal = NormalizeTime(controls_.Text(box));
    } catch (const std::exception&) {
        throw platform::Error("Hora digitada Inválida!");
    }
    controls_.SetText(box, normal);
}

RunSettings Settings::ForRun() const {
    if (!loaded_.destinations)
        throw platform::Error("As configurações não foram carregadas: não há destino para o backup.");
    RunSettings run;
    run.copiesToKeep = StrToInt(controls_.Text(TextControl::CopiesToKeep));
    run.configPath = configPath_;
    run.serverDir = loaded_.serverDir;
    run.countersPath = loaded_.countersPath;
    run.databasePath = loaded_.databasePath;
    run.databaseAlias = controls_.Text(TextControl::DatabaseAlias);
    run.destinations = *loaded_.destinations;
    run.compress = controls_.Checked(CheckControl::Compress);
    run.archiveKind = controls_.Checked(CheckControl::CabinetFormat) ? ArchiveKind::Cabinet : ArchiveKind::Zip;
    run.includeServerFiles = controls_.Checked(CheckControl::IncludeServerFiles);
    run.verbose = controls_.Checked(CheckControl::Verbose);
    run.drillCadence = loaded_.drillCadence;
    run.drillFolder = loaded_.drillFolder;
    run.lowPriority = loaded_.lowPriority;
    return run;
}

}  // namespace app
