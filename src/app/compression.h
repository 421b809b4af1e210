#pragma once
// Packing a finished backup into its numbered archive: ZIP through the zip library binding, CAB
// through the cabinet maker with a progress meter in the busy indicator. The uncompressed backup
// goes only once the archive is complete.

#include <string>

#include "app/server_files.h"
#include "app/user_interface.h"

namespace app {

// True when the zip library reported success; the backup file is then deleted. A failure leaves
// the backup in place and is not shown. With serverFiles, the server's files go in too.
bool PackZipArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    UserMessages& messages);

// Throws platform::Error when the cabinet cannot be made; the backup file then stays. With
// serverFiles, the server's files go in before the backup.
void PackCabArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    BusyIndicator& indicator);

}  // namespace app
