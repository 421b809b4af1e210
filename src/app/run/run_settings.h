#pragma once
// What one backup run goes by: the settings as the last load derived them, and what the controls
// hold when the run starts. A value: nothing the window does during the run changes it.

#include <string>
#include <vector>

#include "app/archives/archive_format.h"

namespace app {

// How often a run proves its backup by restoring it.
enum class DrillCadence { Never, EveryRun, Daily, Weekly };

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
    DrillCadence drillCadence = DrillCadence::Weekly;
    std::string drillFolder;  // the drills' scratch folder; the system's temporary folder when empty
    bool lowPriority = true;  // the backup's tool yields the processor and the disk to the database's users
};

}  // namespace app
