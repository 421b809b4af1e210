#pragma once
// What one backup run goes by: the settings as the last load derived them, and what the controls
// hold when the run starts. A value: nothing the window does during the run changes it.

#include <string>
#include <vector>

#include "app/archive_format.h"

namespace app {

struct RunSettings {
    std::string configPath;
    std::string serverDir;  // ends with its separator
    std::string countersPath;
    std::string databasePath;
    std::string databaseAlias;  // named to the tool when the alias has no database
    std::vector<std::string> destinations;
    int copiesToKeep = 1;
    bool compress = false;
    ArchiveKind archiveKind = ArchiveKind::Zip;
    bool includeServerFiles = false;
    bool verbose = false;
};

}  // namespace app
