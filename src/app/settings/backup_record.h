#pragma once
// The last successful backup's time and archive number, in whichever store is in use: config.ini
// when it exists, the registry store otherwise.

#include <optional>
#include <string>

#include "platform/date_time.h"

namespace app {

// The last backup time; 0 (never) when it is absent or unreadable.
platform::DateTime ReadLastBackupTime(const std::string& configPath);
// Sets the last backup time; 0 makes the next schedule check treat the backup as never done.
void WriteLastBackupTime(const std::string& configPath, platform::DateTime value);

// The archive number the next record will give, read without writing anything.
int UpcomingArchiveNumber(const std::string& configPath);

// Records a finished backup at the given time and advances the archive number from 1 to 10;
// returns the number written.
int RecordBackup(const std::string& configPath, platform::DateTime finishedAt);

// The registry store's binary last backup time; nothing when it is missing or not 8 bytes of binary.
std::optional<platform::DateTime> ReadRegistryLastBackupTime();

}  // namespace app
