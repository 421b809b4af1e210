/*
 * Keeps the last backup time and the cycling archive number. They go in config.ini as LASTBACKTIME
 * and LASTBACKLOOP when that path exists, and in the current user's registry store otherwise,
 * where the time is held as 8 raw bytes of the double. Each function checks the path itself, so a
 * config.ini that appears between calls moves the later reads and writes to it. RecordBackup
 * writes the time first, then reads the upcoming number and stores it.
 */
#include "app/settings/backup_record.h"

#include <cstring>

#include "app/settings/conversions.h"
#include "app/settings/settings_names.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

namespace app {
namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

// With 10 the numbers cycle from 1 to 10: a stored 9 gives 10, and a stored 10 gives 1.
constexpr int kArchiveNumbers = 10;
const std::string kRegistrySettingsKey = std::string(kRegistryStoreKey) + "\\" + kSettingsSection;

// Any stored number outside 0 to 9, however large, starts the cycle again at 1.
int NextArchiveNumber(long long last) { return last >= kArchiveNumbers || last < 0 ? 1 : static_cast<int>(last) + 1; }

// The double's bytes, least significant first, as the store keeps them on every machine.
std::string LittleEndianBytes(double value) {
    unsigned char bytes[8];
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    // Shifting the integer instead of copying its bytes keeps the same byte order whatever the
    // host's own order is.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return std::string(reinterpret_cast<char*>(bytes), 8);
}

double FromLittleEndianBytes(const std::string& data) {
    std::uint64_t bits = 0;
    // Starts from the last byte, so each shift moves the earlier bytes down and byte 0 ends in
    // bits 0 to 7; the caller has already checked there are exactly 8.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

RegistryKey OpenStore() { return *RegistryKey::Open(RegistryRoot::CurrentUser, kRegistryStoreKey, true); }

}  // namespace

std::optional<platform::DateTime> ReadRegistryLastBackupTime() {
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, kRegistryStoreKey, false);
    auto value = key ? key->Value(kLastBackupTimeValue) : std::nullopt;
    // A value of another type or length counts as absent rather than being misread.
    if (!value || value->type != platform::kRegBinary || value->data.size() != 8) return std::nullopt;
    return FromLittleEndianBytes(value->data);
}

platform::DateTime ReadLastBackupTime(const std::string& configPath) {
    if (platform::PathExists(configPath)) {
        platform::DateTime value = 0;
        platform::IniFile file(configPath, kConfigFileAccess);
        // An absent or malformed LASTBACKTIME gives 0. Only the registry branch sits inside the
        // try, so an error opening config.ini reaches the caller.
        return TryTextToDateTime(file.ReadString(kSettingsSection, "LASTBACKTIME", ""), value) ? value : 0.0;
    }
    try {
        return ReadRegistryLastBackupTime().value_or(0.0);
    } catch (const std::exception&) {
        return 0.0;  // any failure to read counts as never
    }
}

void WriteLastBackupTime(const std::string& configPath, platform::DateTime value) {
    if (platform::PathExists(configPath)) {
        platform::IniFile(configPath, kConfigFileAccess).WriteString(kSettingsSection, "LASTBACKTIME", DateTimeToText(value));
    } else {
        // Without config.ini the time goes to the store key itself, not to the settings subkey
        // where LASTBACKLOOP lives.
        OpenStore().SetValue(kLastBackupTimeValue, platform::kRegBinary, LittleEndianBytes(value));
    }
}

int UpcomingArchiveNumber(const std::string& configPath) {
    if (platform::PathExists(configPath))
        return NextArchiveNumber(platform::IniFile(configPath, kConfigFileAccess).ReadInteger(kSettingsSection, "LASTBACKLOOP", 0));
    auto settings = RegistryKey::Open(RegistryRoot::CurrentUser, kRegistrySettingsKey, false);
    auto stored = settings ? settings->Value("LASTBACKLOOP") : std::nullopt;
    long long last = 0;
    // A stored text that is no integer also counts as 0 and gives 1.
    if (stored && !platform::TryParseInteger(stored->Text(), last)) last = 0;
    return NextArchiveNumber(last);
}

int RecordBackup(const std::string& configPath, platform::DateTime finishedAt) {
    WriteLastBackupTime(configPath, finishedAt);
    // The number is computed from the value stored before this write, so a stored 3 records 4.
    const int number = UpcomingArchiveNumber(configPath);
    if (platform::PathExists(configPath))
        platform::IniFile(configPath, kConfigFileAccess).WriteInteger(kSettingsSection, "LASTBACKLOOP", number);
    else
        RegistryKey::Open(RegistryRoot::CurrentUser, kRegistrySettingsKey, true)->SetString("LASTBACKLOOP", std::to_string(number));
    return number;
}

}  // namespace app
