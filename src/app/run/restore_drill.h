#pragma once
// A restore drill: the run's backup, taken out of its archive when it was packed, is restored by
// the tool into a database in a private scratch folder, and must come back whole: the tool ends
// well, reports no error and no database left offline, and every table has the records the backup
// wrote. The scratch files go afterwards, whatever happened; nothing kept is touched.

#include <string>
#include <vector>

#include "app/archives/archive_format.h"
#include "app/history/run_history.h"
#include "app/history/run_record.h"
#include "app/run/run_settings.h"
#include "app/run/work_folders.h"
#include "ibman/ib_manager.h"
#include "ibman/restore_output.h"
#include "platform/date_time.h"
#include "zip/read_back.h"

namespace app {

struct DrillJob {
    std::string resultPath;             // the archive, or the backup when nothing was packed
    const ArchiveFormat* format;        // the archive's format; null when resultPath is the backup
    compression::RequiredEntry backup;  // the backup's bare name and size
    std::string scratchFolder;
    const ibman::TableCounts& backupCounts;  // what the backup's own output counted
};

// Whether a run now owes a drill: always, never, or when no drill passed since the start of the
// day (daily) or in the last seven days (weekly). A failed last drill is owed again at once.
bool DrillDue(DrillCadence cadence, const std::vector<HistoryRun>& history, platform::DateTime now);

// The folder a drill works in: the one set, else the system's temporary folder.
std::string DrillFolder(const std::string& folderSet);

// The path of a file named name in the scratch folder.
std::string InScratchFolder(const std::string& scratchFolder, const std::string& name);

// Runs the drill; its cause says why it failed. Only the tool's missing installation or a busy
// manager throw.
RunFacts::Drill RunRestoreDrill(const DrillJob& job, ibman::TIbManager& ibMan, WorkFolders& work,
                                const bool& cancelled);

// Why a restore with this output and ending does not prove the backup whose own output counted
// backupCounts; empty when it does.
std::string RestoreFailure(const ibman::TableCounts& backupCounts, const ibman::RestoreOutput& restore,
                           bool toolSucceeded, const std::string& toolCause);

}  // namespace app
