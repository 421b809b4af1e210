#pragma once
// One backup's road, as named steps: back up, publish and record, pack, read back, copy, prune.
// When a restore drill is due, the backup is packed and read back, and the backup (or its archive)
// proven, in the work folder before anything takes its name or is recorded, so a backup that fails
// its drill never replaces a good one. The steps that may fail alone (the archive, a copy, a
// pruning) note what failed and the road goes on; its end says what failed. The run's work folders
// go with the object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/archives/archive_format.h"
#include "app/history/run_record.h"
#include "app/run/packing_alongside.h"
#include "app/run/run_settings.h"
#include "app/run/work_folders.h"
#include "app/user_interface.h"
#include "ibman/ib_manager.h"
#include "ibman/restore_output.h"
#include "platform/date_time.h"

namespace app {

// The names of one run's files.
struct RunNames {
    std::string stampSuffix;  // "_yyyymmddhhnn" when dated copies are kept, else empty
    std::string backupPath;   // the first destination, stamped
    std::string archiveBase;  // the backup's folder and name part, without its extension
};

class BackupRun {
public:
    // Names the run's files. Throws when the first destination names no file.
    BackupRun(RunSettings settings, ibman::TIbManager& ibMan, UserMessages& messages, BusyIndicator& indicator,
              const bool& cancelled);

    // Goes down the road. False when the tool failed or was cancelled: nothing else was done then.
    // Throws the failures of the steps that may fail alone, joined in one error, once every step
    // has been tried.
    bool Run();

    const RunNames& Names() const { return names_; }
    // Whether the tool's lines were shown in a progress window ("Verbose").
    bool ShowedProgress() const { return settings_.verbose; }
    // When the backup got its name; nothing before.
    std::optional<platform::DateTime> BackedUpAt() const { return backedUpAt_; }
    // The archive number the record gave, once the record is written.
    std::optional<int> Recorded() const { return archiveNumber_; }
    const RunFacts& Facts() const { return facts_; }

private:
    // The tool writes the backup into the work folder (made_); false when it failed or was cancelled.
    bool BackUp();
    // The backup takes its name and the run is recorded.
    void PublishBackup();
    // The first file published makes the run a backup: its time and archive number are recorded,
    // the time being when it was published (after its drill, when one was due).
    void RecordOnce();
    // Packs the backup from where it is now and reads the archive back, in the work folder; the
    // archive made there, or nothing when packing failed, which is noted.
    std::optional<std::string> MakeArchive();
    // The archive takes its name; a published backup goes once the archive is all there is.
    void PublishArchive(const std::string& made);
    // The road when a drill is due and fits: the backup, or its archive, is restored while still in
    // the work folder and published only when it passes. False when the drill was cancelled; throws
    // when it failed, the backup kept for inspection under a name no pruning counts.
    bool ProveThenPublish();
    // Gives the backup that failed its drill a name no pruning counts, beside the first destination,
    // in place of any earlier one kept there; says what became of it.
    std::string KeepFailedBackup();
    // Makes the archive in the work folder; files left out of it are noted.
    std::string Pack(const std::string& archive);
    // The job of packing backup into archive, made in the archive's work folder.
    ArchiveJob ArchiveJobFor(const std::string& backup, const std::string& archive);
    // Copies the result (the archive, or the backup when there is none) to destinations 2 to n.
    std::vector<std::string> CopyToDestinations();
    // Restores result, an archive when format is given, in the scratch folder.
    RunFacts::Drill Drill(const std::string& result, const ArchiveFormat* format);
    // Whether the drill restores the backup from its archive rather than the backup itself.
    bool DrillsTheArchive() const;
    // Whether the scratch folder has room for a drill of a backup of this size (0: not made yet);
    // when not, that is noted.
    bool DrillFits(std::uint64_t backupSize);
    // Whether the scratch folder takes the drill's work folder (made here, for the drill to use);
    // when not, that is noted.
    bool DrillFolderTakesWork();
    // Deletes the oldest dated copies beyond the count to keep in every destination.
    std::vector<std::string> PruneOldCopies();

    // base with its extension replaced by stamp, "-", the archive number and the format's extension.
    std::string ArchiveName(const std::string& base, const std::string& stamp) const;
    // The name of the run's copy in a further destination whose name is destinationName.
    std::string CopyName(const std::string& destinationName) const;
    void Note(const std::vector<std::string>& failures);

    const RunSettings settings_;
    ibman::TIbManager& ibMan_;
    UserMessages& messages_;
    BusyIndicator& indicator_;
    const bool& cancelled_;
    const std::unique_ptr<ArchiveFormat> format_;
    RunNames names_;
    WorkFolders work_;
    std::unique_ptr<PackingAlongside> alongside_;  // while the tool writes, and until the archive is taken
    std::optional<platform::DateTime> backedUpAt_;
    std::optional<int> archiveNumber_;
    int upcomingNumber_ = 0;           // the number the record will give, for names made before it
    std::string made_;                 // the backup as the tool wrote it, in the work folder
    std::string backupAt_;             // where the backup is now: made_, or its name once published
    std::string resultPath_;           // the archive, or the backup
    ibman::TableCounts backupCounts_;  // what the tool's output counted while backing up
    bool packed_ = false;
    std::vector<std::string> failures_;
    RunFacts facts_;
};

}  // namespace app
