#pragma once
// The application server's own files in the archive: its logs, two registry exports, its counters
// file and its documents, with the server told before (event 20000) and after (event 20001) over
// the event channel.

#include <string>
#include <vector>

#include "app/server_file_snapshot.h"
#include "app/user_interface.h"
#include "platform/files.h"

namespace compression {
class CabinetMaker;
class TZipFile;
}  // namespace compression

namespace app {

struct ServerFiles {
    std::string serverDir;     // ends with its separator
    std::string countersPath;
    std::string backupPath;
};

// The list with the item for one entry of the log folder appended, or unchanged for the entries
// that stay out ("." and "..", and names holding _OLDLOGS, _INBOX or _OUTBOX in any case).
std::string AppendLogItem(const std::string& list, const platform::FolderEntry& entry, const std::string& serverDir);

// The zip library's item list: the backup, two blanks, the log items, the registry files, the
// counters file and the documents. Writes the two registry exports on the way.
std::string BuildZipItemList(const ServerFiles& files);

// Adds the server's files to the cabinet one by one, as copies taken now; folders are passed over,
// and a file that exists but cannot be added is added to leftOut with the reason. Writes the two
// registry exports on the way.
void AddServerFilesToCab(compression::CabinetMaker& maker, const ServerFiles& files, ServerFileSnapshot& snapshot,
                         std::vector<std::string>& leftOut);

// Packs with the zip library around the two events; a failed "after" event shows
// "Broker fora do ar...". Returns what the library returned.
bool ExecuteZipWithServerFiles(compression::TZipFile& zip, const ServerFiles& files, UserMessages& messages);

// Adds the server's files to the cabinet around the two events, whose failures are silent, and
// deletes the exports.
void AddServerFilesAroundEvents(compression::CabinetMaker& maker, const ServerFiles& files,
                                ServerFileSnapshot& snapshot, std::vector<std::string>& leftOut);

}  // namespace app
