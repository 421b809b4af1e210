#pragma once
// Packing a finished backup into its numbered archive: ZIP through the zip library binding, CAB
// through the cabinet maker with a progress meter in the busy indicator. The uncompressed backup
// goes only once the archive is complete.

#include <string>

#include "app/server_files.h"
#include "app/user_interface.h"

namespace app {

// A path as an item of the zip library's list: in double quotes when it holds a blank, which would
// otherwise cut it in two.
std::string ZipItem(const std::string& path);

// True when the zip library reported success; the backup file is then deleted. A failure leaves
// the backup in place and is not shown. With serverFiles, the server's files go in too.
bool PackZipArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    UserMessages& messages);

// Throws platform::Error when the cabinet cannot be made; the backup file then stays. With
// serverFiles, the server's files go in before the backup.
void PackCabArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    BusyIndicator& indicator);

}  // namespace app
