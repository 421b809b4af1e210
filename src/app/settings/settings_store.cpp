#include "app/settings/settings_store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "app/settings/backup_record.h"
#include "app/settings/conversions.h"
#include "app/settings/settings_names.h"
#include "platform/error.h"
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
    // "DESTINO": double quotes in it mark one path that holds blanks, so they are kept.
    virtual std::string Destinations() const { return Text("DESTINO", ""); }
};

class FileSource : public SettingsSource {
public:
    explicit FileSource(const IniFile& file) : file_(file) {}
    std::string Text(const char* key, const std::string& fallback) const override {
        return file_.ReadString(kSettingsSection, key, fallback);
    }
    bool Flag(const char* key, bool fallback) const override { return file_.ReadBool(kSettingsSection, key, fallback); }
    std::string Destinations() const override {
        std::string text = file_.ReadVerbatim(kSettingsSection, "DESTINO").value_or("");
        if (text.size() > platform::IniFile::kMaxValueLength)
            throw platform::Error("DESTINO tem " + std::to_string(text.size()) + " caracteres em " + file_.FileName() +
                                  "; o máximo é " + std::to_string(platform::IniFile::kMaxValueLength) + ".");
        // Single quotes mean nothing to the list: enclosing ones go, as for every other value.
        if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') text = text.substr(1, text.size() - 2);
        return text;
    }

private:
    const IniFile& file_;
};

class RegistrySource : public SettingsSource {
public:
    // Opened for reading only: a load writes nothing, and a missing key reads as defaults.
    RegistrySource()
        : key_(platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                           std::string(kRegistryStoreKey) + "\\" + kSettingsSection, false)) {}
    std::string Text(const char* key, const std::string& fallback) const override {
        auto value = key_ ? key_->Value(key) : std::nullopt;
        return value && value->type == platform::kRegString ? value->data : fallback;
    }
    bool Flag(const char* key, bool fallback) const override {
        long long number = 0;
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
    controls.SetLogsVisible(controls.Checked(CheckControl::Compress));
    controls.SetChecked(CheckControl::Active, source.Flag("BACKOK", false));
    controls.SetText(TextControl::DatabaseAlias, source.Text("BD", "CORVANTA"));
    controls.SetText(TextControl::Destinations, source.Destinations());
}

// "ARMAZENAR" as a count a run can use: a number beyond what a run can count, however many digits
// it has, is a settings error, told by the load as the other settings' are, rather than a run that
// fails once under way or keeps one copy.
long long CopyCount(const IniFile& file) {
    const std::string text = file.ReadString(kSettingsSection, "ARMAZENAR", "1");
    errno = 0;
    char* end = nullptr;
    std::strtoll(text.c_str(), &end, 10);
    const bool beyondAnyNumber = errno == ERANGE && end != text.c_str();
    const long long count = file.ReadInteger(kSettingsSection, "ARMAZENAR", 1);
    if (beyondAnyNumber || count < INT_MIN || count > INT_MAX)
        throw platform::Error("ARMAZENAR=" + text + " em " + file.FileName() +
                              " não é válido: use um número inteiro de cópias até " + std::to_string(INT_MAX) + ".");
    return count;
}

// The settings only config.ini holds; without the file, their defaults.
void LoadFileOnlySettings(SettingsControls& controls, const IniFile* file) {
    auto text = [file](const char* key, const std::string& fallback) {
        return file ? file->ReadString(kSettingsSection, key, fallback) : fallback;
    };
    controls.SetText(TextControl::EndTime, text("BACKTIME_F", controls.Text(TextControl::StartTime)));
    controls.SetText(TextControl::RepeatInterval, text("INTERVALO", "00:00"));
    controls.SetText(TextControl::CopiesToKeep, std::to_string(file ? CopyCount(*file) : 1));
}

}  // namespace

void LoadSettingsFromFile(SettingsControls& controls, const IniFile& file) {
    LoadCommonSettings(controls, FileSource(file));
    LoadFileOnlySettings(controls, &file);
}

// An installation that still keeps its settings in the registry can back up before its first save.
void LoadSettingsFromRegistry(SettingsControls& controls) {
    LoadCommonSettings(controls, RegistrySource());
    LoadFileOnlySettings(controls, nullptr);
}

int CopiesToKeep(const SettingsControls& controls) {
    const std::string text = controls.Text(TextControl::CopiesToKeep);
    return text.empty() ? 1 : StrToInt(text);
}

void SaveSettingsToFile(const SettingsControls& controls, IniFile& file) {
    const int copiesToKeep = CopiesToKeep(controls);
    auto text = [&](const char* key, TextControl control) {
        file.WriteString(kSettingsSection, key, controls.Text(control));
    };
    auto flag = [&](const char* key, CheckControl control) {
        file.WriteBool(kSettingsSection, key, controls.Checked(control));
    };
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
    file.WriteInteger(kSettingsSection, "ARMAZENAR", copiesToKeep);
    if (!file.ValueExists(kSettingsSection, "LASTBACKTIME")) {
        platform::DateTime carried = 0;
        try {
            carried = ReadRegistryLastBackupTime().value_or(0.0);
        } catch (const std::exception&) {
            // an unreadable store carries "never" over
        }
        file.WriteString(kSettingsSection, "LASTBACKTIME", DateTimeToText(carried));
    }
}

}  // namespace app
