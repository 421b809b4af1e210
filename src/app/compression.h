#pragma once
// Packing a finished backup into its numbered archive: ZIP through the zip library binding, CAB
// through the cabinet maker with a progress meter in the busy indicator. The backup itself stays
// where it is: the run deletes it once the archive has its final name.

#include <string>

#include "app/server_files.h"
#include "app/user_interface.h"

namespace app {

// True when the zip library reported success. With serverFiles, the server's files go in too.
bool PackZipArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    UserMessages& messages);

// Throws platform::Error when the cabinet cannot be made. With serverFiles, the server's files go
// in before the backup.
void PackCabArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    BusyIndicator& indicator);

}  // namespace app
