#pragma once
// Names under which the settings are stored, in config.ini and in the older registry store.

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

// Mode of a config.ini the tool creates: it may hold the database password.
inline constexpr unsigned kConfigFileMode = 0600;

#ifdef _WIN32
inline constexpr const char* kDefaultServerDir = "c:\\zop\\";
inline constexpr const char* kLineBreak = "\r\n";
#else
inline constexpr const char* kDefaultServerDir = "/opt/zop/";
inline constexpr const char* kLineBreak = "\n";
#endif

}  // namespace app
