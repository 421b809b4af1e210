#pragma once
// The server's files as they stood when the cabinet took them. The cabinet reads its files only
// when it is written, after the server has been told it may go on and may rotate its logs; so each
// server file is copied aside when it is added, and the copies go with the snapshot.

#include <string>
#include <vector>

namespace app {

class ServerFileSnapshot {
public:
    // The copies live in a private folder beside the archive, on the same disk as the archive.
    explicit ServerFileSnapshot(const std::string& archiveName);
    ~ServerFileSnapshot();
    ServerFileSnapshot(const ServerFileSnapshot&) = delete;
    ServerFileSnapshot& operator=(const ServerFileSnapshot&) = delete;

    // A copy of the file under its own name; throws platform::Error when it cannot be copied (a
    // folder, a missing or unreadable file).
    std::string Take(const std::string& path);

private:
    std::string folder_;
    std::vector<std::string> copies_;
    std::vector<std::string> subfolders_;
};

}  // namespace app
