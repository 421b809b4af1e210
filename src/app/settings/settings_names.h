#pragma once
// Names under which the settings are stored, in config.ini and in the older registry store.

#include "platform/file_access.h"
#include "platform/line_break.h"
#include "platform/path_rules.h"

namespace app {

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kRegistryStoreKey = "Software\\Corvanta\\Fabrano";
inline constexpr const char* kLastBackupTimeValue = "Settings/LASTBACKTIME";  // binary, in the store key itself
inline constexpr const char* kCountersKey = "SOFTWARE\\QUENDREL\\VELTA\\QELLIB";
inline constexpr const char* kDataSourceFile = "zopdatasources.ini";
inline constexpr const char* kDataSourceSection = "DataSources";
inline constexpr const char* kCountersFile = "counters.qel";

// The database login of the backup manager, kept in config.ini beside the other settings.
inline constexpr const char* kDatabaseUserKey = "DBUSER";
inline constexpr const char* kDatabasePasswordKey = "DBPASSWORD";

// The restore drill's cadence (0 never, 1 every run, 2 daily, 3 weekly) and scratch folder.
inline constexpr const char* kDrillCadenceKey = "TESTARESTAURO";
inline constexpr const char* kDrillFolderKey = "PASTATESTE";
// Whether the backup's tool runs at low processor and disk priority (1, the default) or as before (0).
inline constexpr const char* kLowPriorityKey = "PRIORIDADEBAIXA";

// Access of a config.ini the tool creates: it may hold the database password.
inline constexpr platform::FileAccess kConfigFileAccess = platform::FileAccess::OwnerOnly;

inline constexpr const char* kDefaultServerDir =
    platform::HostPathStyle() == platform::PathStyle::Windows ? "c:\\zop\\" : "/opt/zop/";
inline constexpr const char* kLineBreak = platform::kLineBreak;

}  // namespace app
