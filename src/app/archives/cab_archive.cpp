#include "app/archives/cab_archive.h"

#include <optional>

#include "platform/scope_exit.h"
#include "zip/cabinet_check.h"
#include "zip/cabinet_extract.h"
#include "zip/cabinet_maker.h"

namespace app {

void CabArchive::Pack(const ArchiveJob& job, std::vector<std::string>& leftOut) const {
    std::optional<ServerFileSnapshot> snapshot;  // outlives the maker, which reads the copies at Close
    if (job.serverFiles) snapshot.emplace(job.archivePath);
    compression::CabinetMaker maker;
    maker.SetFileName(job.archivePath, job.archiveName);
    if (job.stop) {
        // On a thread of its own while the tool writes, without a meter: the indicator is the run's
        // thread's, and a file still growing has no share done to show.
        maker.FollowWriters(*job.stop);
        maker.AddFiles(job.backupPath, 0);
        maker.Close();
        return;
    }
    job.indicator.ShowMeter("Compactando...");
    platform::ScopeExit removeMeter([&job] { job.indicator.RemoveMeter(); });
    if (job.serverFiles) AddServerFilesAroundEvents(maker, *job.serverFiles, *snapshot, leftOut);
    maker.OnArchiveProgress = [&job](int percent) { job.indicator.SetMeterPercent(percent); };
    maker.AddFiles(job.backupPath, 0);
    maker.Close();
}

void CabArchive::Check(const std::string& archivePath, const compression::RequiredEntry& backup) const {
    compression::CheckCabinet(archivePath, backup);
}

void CabArchive::Extract(const std::string& archivePath, const compression::RequiredEntry& backup,
                         const std::string& targetPath) const {
    compression::ExtractCabinetBackup(archivePath, backup, targetPath);
}

}  // namespace app
