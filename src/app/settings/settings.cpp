#include "app/settings/settings.h"

#include "app/destinations/destination_list.h"
#include "app/schedule/schedule_times.h"
#include "app/settings/conversions.h"
#include "app/settings/data_source.h"
#include "app/settings/settings_names.h"
#include "app/settings/settings_store.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "platform/scope_exit.h"
#include "platform/user_folders.h"
#include "texts/failure_text.h"

namespace app {
namespace {

// config.ini when it is there, nothing while it is absent (the registry store serves then). A file
// that is there but cannot be read throws with its name: it must never pass for "no settings".
std::optional<platform::IniFile> OpenSettingsFile(const std::string& path) {
    if (!platform::PathExists(path)) return std::nullopt;
    return platform::IniFile(path, kConfigFileAccess);
}

// The server's folder as it reaches the data-source file: as typed, or with a separator added.
std::optional<std::string> FindServerDir(const std::string& broker) {
    for (const std::string& serverDir : {broker, broker + platform::PathSeparatorText()})
        if (platform::FileExists(serverDir + kDataSourceFile)) return serverDir;
    return std::nullopt;
}

// Names the folder: "not found" alone leaves the user guessing which one was looked in.
std::string ServerConfigurationMissing(const std::string& broker) {
    return std::string("Configuração do Servidor não encontrada... (não há ") + kDataSourceFile + " em \"" + broker +
           "\")";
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
        ui_.messages.ShowError(texts::FailureText(error));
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
    // Whatever the load got to is what the window shows as stored.
    platform::ScopeExit remember([this] { CopyControls(controls_, stored_); });
    ReadStore(controls_);
    Derive(controls_, loaded_);
    ui_.timer.SetEnabled(controls_.Checked(CheckControl::Active));
}

void Settings::ReadStore(SettingsControls& values) const {
    if (auto file = OpenSettingsFile(configPath_))
        LoadSettingsFromFile(values, *file);
    else
        LoadSettingsFromRegistry(values);
}

void Settings::Derive(SettingsControls& values, LoadedSettings& into) const {
    LoadDatabaseLogin();
    LoadDrillSettings(into);
    LoadPrioritySetting(into);

    const std::string broker = values.Text(TextControl::ServerFolder);
    std::string& serverDir = into.serverDir;
    serverDir = FindServerDir(broker).value_or(broker + platform::PathSeparatorText());
    if (!platform::FileExists(serverDir + kDataSourceFile)) throw platform::Error(ServerConfigurationMissing(broker));

    into.countersPath = FindCountersPath(serverDir);

    platform::IniFile dataSources(serverDir + kDataSourceFile);
    auto definition = dataSources.ReadString(kDataSourceSection, values.Text(TextControl::DatabaseAlias), "");
    into.databasePath = ParseDataSource(definition).databasePath;

    if (values.Text(TextControl::Destinations).empty())
        values.SetText(TextControl::Destinations, serverDir + "BACKUP" + platform::PathSeparatorText() +
                                                      platform::ExtractNamePart(into.databasePath) + ".GBK");
    into.destinations = SplitDestinations(values.Text(TextControl::Destinations));
    if (into.destinations->empty())
        throw platform::Error(platform::FormatMessage("Índice da lista fora de faixa (%d)", "0"));
    CheckDestinationNames(*into.destinations);
    into.backupPath = into.destinations->front();
}

// The manager's login comes from config.ini when it holds one; otherwise the defaults stay.
void Settings::LoadDatabaseLogin() const {
    auto file = OpenSettingsFile(configPath_);
    if (!file) return;
    ibMan_.Username = file->ReadString(kSettingsSection, kDatabaseUserKey, ibMan_.Username);
    ibMan_.Password = file->ReadString(kSettingsSection, kDatabasePasswordKey, ibMan_.Password);
}

// Kept in config.ini only; without one, the drill keeps its defaults.
void Settings::LoadDrillSettings(LoadedSettings& into) const {
    into.drillCadence = DrillCadence::Weekly;
    into.drillFolder.clear();
    auto file = OpenSettingsFile(configPath_);
    if (!file) return;
    const std::string cadence = file->ReadString(kSettingsSection, kDrillCadenceKey, "3");
    static constexpr DrillCadence kCadences[] = {DrillCadence::Never, DrillCadence::EveryRun, DrillCadence::Daily,
                                                 DrillCadence::Weekly};
    if (cadence.size() != 1 || cadence[0] < '0' || cadence[0] > '3')
        throw platform::Error(std::string(kDrillCadenceKey) + "=" + cadence +
                              " não é válido: use 0 (nunca), 1 (a cada backup), 2 (uma vez por dia) ou 3 (uma vez "
                              "por semana).");
    into.drillCadence = kCadences[cadence[0] - '0'];
    into.drillFolder = file->ReadString(kSettingsSection, kDrillFolderKey, "");
}

// Kept in config.ini only, as the drill's settings are; without one, the backup runs at low priority.
void Settings::LoadPrioritySetting(LoadedSettings& into) const {
    into.lowPriority = true;
    auto file = OpenSettingsFile(configPath_);
    if (!file) return;
    const std::string low = file->ReadString(kSettingsSection, kLowPriorityKey, "1");
    if (low != "0" && low != "1")
        throw platform::Error(std::string(kLowPriorityKey) + "=" + low +
                              " não é válido: use 0 (prioridade normal) ou 1 (prioridade baixa).");
    into.lowPriority = low == "1";
}

std::vector<std::string> Settings::ProblemsBeforeSaving() const {
    std::vector<std::string> problems;
    if (controls_.Checked(CheckControl::Active)) {
        const std::string start = controls_.Text(TextControl::StartTime);
        const std::string end = controls_.Text(TextControl::EndTime);
        try {
            if (StrToTime(end) < StrToTime(start))
                problems.push_back("O horário final (" + end + ") é anterior ao inicial (" + start +
                                   "): o agendamento nunca fará um backup.");
        } catch (const std::exception& error) {
            problems.push_back(texts::FailureText(error));
        }
    }
    const std::string broker = controls_.Text(TextControl::ServerFolder);
    const auto serverDir = FindServerDir(broker);
    if (!platform::DirectoryExists(broker)) {
        problems.push_back("A pasta do Broker não existe: \"" + broker + "\"");
    } else if (!serverDir) {
        problems.push_back(ServerConfigurationMissing(broker));
    } else {
        const std::string alias = controls_.Text(TextControl::DatabaseAlias);
        const std::string file = *serverDir + kDataSourceFile;
        try {
            if (!platform::IniFile(file).ValueExists(kDataSourceSection, alias))
                problems.push_back("O banco \"" + alias + "\" não está na seção " + kDataSourceSection + " de " + file +
                                   ".");
        } catch (const std::exception& error) {
            problems.push_back(texts::FailureText(error));
        }
    }
    if (const std::string destinations = controls_.Text(TextControl::Destinations); !destinations.empty()) {
        try {
            CheckDestinationNames(SplitDestinations(destinations));
        } catch (const std::exception& error) {
            problems.push_back(texts::FailureText(error));
        }
    }
    return problems;
}

void Settings::SaveSettings() {
    // The user's configuration folder is the tool's to make, the first time settings go there; any
    // other missing folder is the user's mistake, and the write names the file.
    const std::string userFolder = platform::UserConfigFolder();
    if (!userFolder.empty() && platform::ExtractFileFolder(configPath_) == userFolder + "/")
        platform::CreateFolderPath(userFolder);
    platform::IniFile file(configPath_, kConfigFileAccess);
    SaveSettingsToFile(controls_, file);
    // Also without "Ativar": the next run from the window goes by what was just saved.
    LoadSettings();
    controls_.HideWindow();
}

void Settings::DiscardChanges() {
    CopyControls(stored_, controls_);
    if (controls_.Checked(CheckControl::Active)) LoadSettings();
    controls_.HideWindow();
}

bool Settings::HasUnsavedEdits() const { return !SameValues(controls_, stored_); }

void Settings::BuildDestinations() {
    loaded_.destinations = SplitDestinations(controls_.Text(TextControl::Destinations));
}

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
    PlainControls values;
    ReadStore(values);
    LoadedSettings derived;
    Derive(values, derived);
    // The default destination and the server's exports go there; made for a run alone, never when
    // the settings are only read (--status, the window), which may be another user's.
    platform::CreateFolder(derived.serverDir + "BACKUP");
    RunSettings run;
    run.copiesToKeep = CopiesToKeep(values);
    run.configPath = configPath_;
    run.serverDir = derived.serverDir;
    run.countersPath = derived.countersPath;
    run.databasePath = derived.databasePath;
    run.databaseAlias = values.Text(TextControl::DatabaseAlias);
    run.destinations = *derived.destinations;
    run.compress = values.Checked(CheckControl::Compress);
    run.archiveKind = values.Checked(CheckControl::CabinetFormat) ? ArchiveKind::Cabinet : ArchiveKind::Zip;
    run.includeServerFiles = values.Checked(CheckControl::IncludeServerFiles);
    run.verbose = values.Checked(CheckControl::Verbose);
    run.drillCadence = derived.drillCadence;
    run.drillFolder = derived.drillFolder;
    run.lowPriority = derived.lowPriority;
    return run;
}

}  // namespace app
