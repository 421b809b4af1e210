/*
 * Loads the settings into the controls from config.ini or from the registry store, and saves them
 * back to config.ini. Both loads read the shared settings through one interface, so the file and
 * the registry give the same keys in the same order with the same defaults. The file load then
 * adds the end time, interval and copy count, which only config.ini holds. The save writes every
 * key in turn and copies the registry's last backup time into a file that has none.
 */
#include "app/settings_store.h"

#include <optional>

#include "app/backup_record.h"
#include "app/conversions.h"
#include "app/settings_names.h"
#include "platform/registry.h"

namespace app {
namespace {

using platform::IniFile;

// Reading through one interface keeps the two stores' order and defaults in one place.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    virtual std::string Text(const char* key, const std::string& fallback) const = 0;
    virtual bool Flag(const char* key, bool fallback) const = 0;
};

class FileSource : public SettingsSource {
public:
    explicit FileSource(const IniFile& file) : file_(file) {}
    std::string Text(const char* key, const std::string& fallback) const override {
        return file_.ReadString(kSettingsSection, key, fallback);
    }
    bool Flag(const char* key, bool fallback) const override { return file_.ReadBool(kSettingsSection, key, fallback); }

private:
    // Held by reference: the source must not outlive the file it reads.
    const IniFile& file_;
};

// Reads the values under the store's settings key in the current user's root.
class RegistrySource : public SettingsSource {
public:
    // Opened for reading only: a load writes nothing, and a missing key reads as defaults.
    RegistrySource()
        : key_(platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                           std::string(kRegistryStoreKey) + "\\" + kSettingsSection, false)) {}
    std::string Text(const char* key, const std::string& fallback) const override {
        // Without an opened key every read falls back; a value that is not a string counts as
        // missing too.
        auto value = key_ ? key_->Value(key) : std::nullopt;
        return value && value->type == platform::kRegString ? value->data : fallback;
    }
    bool Flag(const char* key, bool fallback) const override {
        long long number = 0;
        // A flag is read through Text, so only string values count: a nonzero integer reads as
        // true, zero as false, and anything that does not parse as an integer gives the fallback.
        return platform::TryParseInteger(Text(key, ""), number) ? number != 0 : fallback;
    }

private:
    std::optional<platform::RegistryKey> key_;
};

// The settings both stores hold, in the order they are read.
void LoadCommonSettings(SettingsControls& controls, const SettingsSource& source) {
    controls.SetText(TextControl::StartTime, source.Text("BACKTIME", "18:30"));
    controls.SetText(TextControl::ServerFolder, source.Text("BROKERDIR", kDefaultServerDir));
    controls.SetChecked(CheckControl::Compress, source.Flag("PACKBSE", false));
    controls.SetChecked(CheckControl::CabinetFormat, source.Flag("PACKCAB", false));
    controls.SetChecked(CheckControl::IncludeServerFiles, source.Flag("PACKLOG", false));
    controls.SetChecked(CheckControl::Verbose, source.Flag("VERBOSE", false));
    // Reads the Compress flag set just above, so it must stay after that line.
    controls.SetLogsVisible(controls.Checked(CheckControl::Compress));
    controls.SetChecked(CheckControl::Active, source.Flag("BACKOK", false));
    controls.SetText(TextControl::DatabaseAlias, source.Text("BD", "CORVANTA"));
    controls.SetText(TextControl::Destinations, source.Text("DESTINO", ""));
}

}  // namespace

void LoadSettingsFromFile(SettingsControls& controls, const IniFile& file) {
    LoadCommonSettings(controls, FileSource(file));
    // The end time defaults to the start time just loaded, so this must follow LoadCommonSettings.
    controls.SetText(TextControl::EndTime,
                     file.ReadString(kSettingsSection, "BACKTIME_F", controls.Text(TextControl::StartTime)));
    controls.SetText(TextControl::RepeatInterval, file.ReadString(kSettingsSection, "INTERVALO", "00:00"));
    // The number goes into the box as text; a missing key shows as "1".
    controls.SetText(TextControl::CopiesToKeep, std::to_string(file.ReadInteger(kSettingsSection, "ARMAZENAR", 1)));
}

void LoadSettingsFromRegistry(SettingsControls& controls) { LoadCommonSettings(controls, RegistrySource()); }

void SaveSettingsToFile(const SettingsControls& controls, IniFile& file) {
    auto text = [&](const char* key, TextControl control) { file.WriteString(kSettingsSection, key, controls.Text(control)); };
    auto flag = [&](const char* key, CheckControl control) { file.WriteBool(kSettingsSection, key, controls.Checked(control)); };
    text("BACKTIME", TextControl::StartTime);
    text("BROKERDIR", TextControl::ServerFolder);
    flag("PACKBSE", CheckControl::Compress);
    flag("PACKLOG", CheckControl::IncludeServerFiles);
    flag("PACKCAB", CheckControl::CabinetFormat);
    flag("BACKOK", CheckControl::Active);
    flag("VERBOSE", CheckControl::Verbose);
    text("BD", TextControl::DatabaseAlias);
    text("DESTINO", TextControl::Destinations);
    text("BACKTIME_F", TextControl::EndTime);
    text("INTERVALO", TextControl::RepeatInterval);
    file.WriteInteger(kSettingsSection, "ARMAZENAR", StrToInt(controls.Text(TextControl::CopiesToKeep)));
    // Only a file without the key gets it: an existing last backup time is never replaced by the
    // registry's.
    if (!file.ValueExists(kSettingsSection, "LASTBACKTIME")) {
        platform::DateTime carried = 0;
        try {
            // A store that holds no time gives 0, the same as the unreadable case below.
            carried = ReadRegistryLastBackupTime().value_or(0.0);
        } catch (const std::exception&) {
            // an unreadable store carries "never" over
        }
        // Once written, the key exists, so later saves skip this block.
        file.WriteString(kSettingsSection, "LASTBACKTIME", DateTimeToText(carried));
    }
}

}  // namespace app
