#pragma once
// The application server's own files in the archive: its logs, two registry exports, its counters
// file and its documents, with the server told before (event 20000) and after (event 20001) over
// the event channel.

#include <string>
#include <utility>
#include <vector>

#include "app/archives/server_file_snapshot.h"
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

// A server file, or a mask of them, that the zip library's item list cannot carry, and why.
struct RefusedItem {
    std::string path;
    std::string reason;
};

// The zip library's item list as it is made, item by item. A path the list cannot carry (a "*" or
// "?" in a file's name, a double quote with a blank) stays out of it and is kept with the reason,
// so that one odd name costs only its own file.
class ZipItemList {
public:
    explicit ZipItemList(std::string first) : text_(std::move(first)) {}
    void AddFile(const std::string& path);
    void AddMask(const std::string& path);  // a folder and a mask of names in it
    const std::string& Text() const { return text_; }
    const std::vector<RefusedItem>& Refused() const { return refused_; }

private:
    void Add(const std::string& path, std::string refusal, std::string (*item)(const std::string&));

    std::string text_;
    std::vector<RefusedItem> refused_;
};

// Adds the item for one entry of the log folder, or nothing for the entries that stay out ("."
// and "..", and names holding _OLDLOGS, _INBOX or _OUTBOX in any case).
void AppendLogItem(ZipItemList& list, const platform::FolderEntry& entry, const std::string& serverDir);

// The zip library's item list: the backup, two blanks, the log items, the registry files, the
// counters file and the documents. Writes the two registry exports on the way. Throws when the
// list cannot carry the backup, since an archive without it is none.
ZipItemList BuildZipItemList(const ServerFiles& files);

// Adds the server's files to the cabinet one by one, as copies taken now; folders are passed over,
// and a file that exists but cannot be added is added to leftOut with the reason. Writes the two
// registry exports on the way.
void AddServerFilesToCab(compression::CabinetMaker& maker, const ServerFiles& files, ServerFileSnapshot& snapshot,
                         std::vector<std::string>& leftOut);

// Packs with the zip library around the two events; a failed "after" event shows
// "Broker fora do ar...". A server file the item list cannot carry reaches zip.OnMessageCallback
// as a file left out (kDzipMessageFileLeftOut), as those the library leaves out do. Returns what
// the library returned.
bool ExecuteZipWithServerFiles(compression::TZipFile& zip, const ServerFiles& files, UserMessages& messages);

// Adds the server's files to the cabinet around the two events, whose failures are silent, and
// deletes the exports.
void AddServerFilesAroundEvents(compression::CabinetMaker& maker, const ServerFiles& files,
                                ServerFileSnapshot& snapshot, std::vector<std::string>& leftOut);

}  // namespace app
