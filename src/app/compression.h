#pragma once
// Packing a finished backup into its numbered archive: ZIP through the zip library binding, CAB
// through the cabinet maker with a progress meter in the busy indicator. The backup itself stays
// where it is: the run deletes it once the archive has its final name.

#include <functional>
#include <string>
#include <vector>

#include "app/server_files.h"
#include "app/user_interface.h"

namespace app {

// True when the zip library reported success. With serverFiles, the server's files go in too.
// Files the library left out (links, special or unreadable files) are added to leftOut, each as
// its path and the reason.
bool PackZipArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    UserMessages& messages, std::vector<std::string>& leftOut);

// Throws platform::Error when the cabinet cannot be made. With serverFiles, the server's files go
// in before the backup; those that exist but cannot go in are added to leftOut with the reason.
void PackCabArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    BusyIndicator& indicator, std::vector<std::string>& leftOut);

// Reads the finished archive back from the disk, through a reader that is not the one that wrote
// it, checks every entry's data and that the backup is there whole; throws platform::Error saying
// what is wrong.
void ReadArchiveBack(const std::string& archiveName, bool cabinet, const std::string& backupPath);

// Tests damage an archive here, between its making and its reading back.
void SetArchiveMadeHookForTesting(std::function<void(const std::string& archiveName)> hook);

}  // namespace app
