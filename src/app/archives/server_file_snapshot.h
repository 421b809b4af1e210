#pragma once
// The server's files as they stood between the two events. The cabinet reads its files only when
// it is written, after the server has been told it may go on. Holding each file open would keep
// the file but not its contents: the server rewrites its counters file in place and may truncate
// or rewrite a log or a document, which would put a mix of old and new bytes into the archive, or
// fail the whole cabinet when a file came out shorter. So each server file is copied aside when it
// is added, as scratch copies (times kept, nothing flushed, so the server waits only for the
// copying), and the copies go with the snapshot.

#include <string>
#include <vector>

namespace app {

class ServerFileSnapshot {
public:
    // The copies live in a private folder beside the archive, which is the run's work folder: they
    // go with the snapshot, and with the work folder when a killed run leaves them behind.
    explicit ServerFileSnapshot(const std::string& archiveName);
    ~ServerFileSnapshot();
    ServerFileSnapshot(const ServerFileSnapshot&) = delete;
    ServerFileSnapshot& operator=(const ServerFileSnapshot&) = delete;

    // A copy of the file under its own name, with its modification time. Throws platform::Error
    // naming the file and the reason when it is not a plain readable file (a link, a folder, a
    // FIFO, a socket, a device, a missing or unreadable file) or cannot be copied.
    std::string Take(const std::string& path);

private:
    std::string folder_;
    std::vector<std::string> copies_;
    std::vector<std::string> subfolders_;
};

}  // namespace app
