#include "app/run/backup_run.h"

#include <algorithm>

#include "app/archives/server_files.h"
#include "app/destinations/dated_copies.h"
#include "app/destinations/destination.h"
#include "app/destinations/destination_list.h"
#include "app/destinations/retention.h"
#include "app/history/last_result.h"
#include "app/history/run_history.h"
#include "app/run/free_space.h"
#include "app/run/restore_drill.h"
#include "app/settings/backup_record.h"
#include "app/settings/conversions.h"
#include "app/settings/settings_names.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/scope_exit.h"
#include "texts/failure_text.h"

namespace app {
namespace {

// The folder a path lies in; the current one for a bare name.
std::string FolderOf(const std::string& path) {
    const std::string folder = platform::ExtractFileFolder(path);
    return folder.empty() ? "." : folder;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : kLineBreak) + line;
    return text;
}

}  // namespace

BackupRun::BackupRun(RunSettings settings, ibman::TIbManager& ibMan, UserMessages& messages, BusyIndicator& indicator,
                     const bool& cancelled)
    : settings_(std::move(settings)),
      ibMan_(ibMan),
      messages_(messages),
      indicator_(indicator),
      cancelled_(cancelled),
      format_(ArchiveFormatFor(settings_.archiveKind)) {
    const auto& destinations = settings_.destinations;
    if (destinations.empty()) throw platform::Error(platform::FormatMessage("Índice da lista fora de faixa (%d)", "0"));
    CheckDestinationNames(destinations);
    names_.backupPath = destinations.front();
    if (settings_.copiesToKeep > 1) {
        names_.stampSuffix = "_" + StampText(platform::Now());
        names_.backupPath = platform::ChangeFileExt(names_.backupPath,
                                                    names_.stampSuffix + platform::ExtractFileExt(names_.backupPath));
    }
    names_.archiveBase = platform::ExtractFileFolder(names_.backupPath) + platform::ExtractNamePart(names_.backupPath);
}

bool BackupRun::Run() {
    // The tool's lines name the files as the user will find them.
    auto shown = ibMan_.ShowLineAs;
    platform::ScopeExit lineAsBefore([&] { ibMan_.ShowLineAs = shown; });
    ibMan_.ShowLineAs = [this](const std::string& line) { return work_.InUserTerms(line); };
    const auto history = ReadHistory(settings_.configPath);
    bool drillDue = DrillDue(settings_.drillCadence, history, platform::Now());
    std::vector<std::string> folders = settings_.destinations;
    folders.push_back(settings_.serverDir + "BACKUP" + platform::PathSeparatorText());
    // Always: a drill killed on an earlier run left a database and a backup there.
    folders.push_back(DrillFolder(settings_.drillFolder) + platform::PathSeparatorText());
    RemoveAbandonedWork(folders);
    // Said before the tool starts, instead of a disk filled to the last byte.
    if (auto lack = LackOfRoom(FolderOf(names_.backupPath), RoomForNextBackup(history)))
        throw platform::Error(*lack + " O backup não foi feito.");
    if (drillDue && !DrillFits(0)) drillDue = false;
    // No other run of these settings records meanwhile: the run holds their lock.
    upcomingNumber_ = UpcomingArchiveNumber(settings_.configPath);
    if (!BackUp()) return false;
    // A drill that cannot fit, or whose scratch folder is unusable, is not made: the backup is not
    // proven, nor found wanting.
    if (drillDue && DrillFits(facts_.backupSize) && DrillFolderTakesWork()) {
        if (!ProveThenPublish()) return false;
    } else {
        PublishBackup();
        if (settings_.compress)
            if (auto made = MakeArchive()) PublishArchive(*made);
    }
    Note(CopyToDestinations());
    Note(PruneOldCopies());
    if (!failures_.empty()) throw platform::Error(work_.InUserTerms(JoinLines(failures_)));
    return true;
}

bool BackupRun::BackUp() {
    // The tool writes where no other user can reach, and the backup takes its name only once the
    // tool has ended well: a failed or killed run never leaves a partial file under that name.
    try {
        made_ = work_.PlaceFor(names_.backupPath);
    } catch (const platform::Error& error) {
        throw platform::Error("O backup não pode ser gravado em " + names_.backupPath + ": " +
                              texts::FailureText(error));
    }
    // Packing the backup alone can follow the tool through the file; with the server's files it
    // waits, as the server is told to pause only for the packing itself.
    if (settings_.compress && !settings_.includeServerFiles && format_->FollowsWriters()) {
        try {
            alongside_ = std::make_unique<PackingAlongside>(
                *format_, ArchiveJobFor(made_, ArchiveName(names_.archiveBase, "")), settings_.lowPriority);
        } catch (const platform::Error& error) {
            throw platform::Error("O backup não pode ser gravado em " + names_.backupPath + ": " +
                                  texts::FailureText(error));
        }
    }
    ibMan_.Filename = settings_.databasePath;
    ibMan_.Databasename = settings_.databaseAlias;
    ibMan_.Destination = made_;
    ibMan_.ShowProgress = settings_.verbose;
    auto shown = ibMan_.OnLine;
    platform::ScopeExit showAsBefore([&] { ibMan_.OnLine = shown; });
    ibMan_.OnLine = [this, shown](const std::string& line) {
        backupCounts_.Take(line);
        if (shown) shown(line);
    };
    if (cancelled_ || !ibMan_.Backup(false, true, settings_.lowPriority)) {
        alongside_.reset();
        return false;
    }
    if (alongside_) alongside_->WriterEnded();
    backupAt_ = resultPath_ = made_;
    facts_.backupSize = platform::FileSize(made_);
    return true;
}

void BackupRun::PublishBackup() {
    platform::PublishFile(made_, names_.backupPath);
    backupAt_ = resultPath_ = names_.backupPath;
    facts_.backupName = names_.backupPath;
    RecordOnce();
}

void BackupRun::RecordOnce() {
    if (backedUpAt_) return;
    backedUpAt_ = platform::Now();
    archiveNumber_ = RecordBackup(settings_.configPath, *backedUpAt_);
}

std::optional<std::string> BackupRun::MakeArchive() {
    const std::string archive = ArchiveName(names_.archiveBase, "");
    try {
        std::string made = Pack(archive);
        format_->ReadBack(made, backupAt_);
        return made;
    } catch (const std::exception& error) {
        // Told to end while the server's channel was awaited: a cancel, no failed archive.
        if (platform::IsCancel(error)) throw;
        failures_.push_back("A compactação falhou; o backup ficou sem compactar em " + names_.backupPath + ": " +
                            texts::FailureText(error));
        return std::nullopt;
    }
}

void BackupRun::PublishArchive(const std::string& made) {
    const std::string archive = ArchiveName(names_.archiveBase, "");
    try {
        platform::PublishFile(made, archive);
    } catch (const std::exception& error) {
        failures_.push_back("A compactação falhou; o backup ficou sem compactar em " + names_.backupPath + ": " +
                            texts::FailureText(error));
        if (backupAt_ == made_) PublishBackup();
        return;
    }
    resultPath_ = archive;
    packed_ = true;
    facts_.backupName = names_.backupPath;
    facts_.archiveName = archive;
    facts_.archiveSize = platform::FileSize(archive);
    RecordOnce();
    if (backupAt_ == names_.backupPath && !platform::RemoveFile(names_.backupPath))
        failures_.push_back("O backup sem compactar não pôde ser apagado depois da compactação: " + names_.backupPath);
}

bool BackupRun::ProveThenPublish() {
    const bool packFirst = DrillsTheArchive();
    std::optional<std::string> archive = packFirst ? MakeArchive() : std::nullopt;
    const std::string drilled = archive ? *archive : made_;
    facts_.drill = Drill(drilled, archive ? format_.get() : nullptr);
    if (cancelled_ || ibMan_.LastRunCancelled()) {
        facts_.drill.reset();  // neither passed nor failed
        return false;
    }
    if (!facts_.drill->passed) {
        failures_.push_back("O teste de restauração de " + drilled + " falhou: " + facts_.drill->cause);
        failures_.push_back(KeepFailedBackup() + " Os backups e as cópias anteriores ficaram como estavam.");
        throw platform::Error(work_.InUserTerms(JoinLines(failures_)));
    }
    if (archive) {
        PublishArchive(*archive);
    } else {
        // Packed after publishing only where packing could not come first; a failed packing stands.
        PublishBackup();
        if (settings_.compress && !packFirst)
            if (auto made = MakeArchive()) PublishArchive(*made);
    }
    return true;
}

std::string BackupRun::KeepFailedBackup() {
    const std::string kept = names_.backupPath + std::string(kFailedBackupSuffix) + StampText(platform::Now());
    try {
        platform::PublishFile(made_, kept);
    } catch (const std::exception& error) {
        return "O backup novo não pôde ser guardado como " + kept + ": " + texts::FailureText(error);
    }
    facts_.backupName = kept;
    // One kept failure is enough to look into; a drill failing night after night must not fill the disk.
    auto destination = DestinationFor(settings_.destinations.front(), work_);
    for (const auto& name : destination->ListCopies())
        if (IsFailedBackup(name, destination->Name()) && name != platform::ExtractNamePart(kept))
            destination->Remove(name);
    return "O backup novo foi guardado como " + kept + ".";
}

std::string BackupRun::Pack(const std::string& archive) {
    std::vector<std::string> leftOut;
    std::string made;
    if (alongside_) {
        made = alongside_->Archive(leftOut);
    } else {
        ServerFiles serverFiles{settings_.serverDir, settings_.countersPath, backupAt_};
        ArchiveJob job = ArchiveJobFor(backupAt_, archive);
        if (settings_.includeServerFiles) job.serverFiles = &serverFiles;
        format_->Pack(job, leftOut);
        made = job.archivePath;
    }
    // The archive goes on with everything else; each file it lacks is named at the run's end.
    for (const auto& file : leftOut) failures_.push_back("Deixado de fora de " + archive + ": " + file);
    return made;
}

ArchiveJob BackupRun::ArchiveJobFor(const std::string& backup, const std::string& archive) {
    return ArchiveJob{work_.PlaceFor(archive), archive, backup, nullptr, messages_, indicator_};
}

std::vector<std::string> BackupRun::CopyToDestinations() {
    std::vector<std::string> failures;
    const auto& destinations = settings_.destinations;
    for (std::size_t i = 1; i < destinations.size(); ++i) {
        if (destinations[i].empty()) continue;  // two commas in a row name no destination
        auto destination = DestinationFor(destinations[i], work_);
        std::string name = CopyName(destination->Name());
        try {
            destination->Put(resultPath_, name);
            facts_.copies.push_back({destination->Where(name), ""});
        } catch (const std::exception& error) {
            failures.push_back("A cópia para " + destination->Where(name) +
                               " não foi feita: " + texts::FailureText(error));
            facts_.copies.push_back(
                {destination->Where(name), ShortCause(work_.InUserTerms(texts::FailureText(error)))});
        }
    }
    return failures;
}

RunFacts::Drill BackupRun::Drill(const std::string& result, const ArchiveFormat* format) {
    const DrillJob job{result,
                       format,
                       {platform::ExtractNamePart(names_.backupPath), facts_.backupSize},
                       DrillFolder(settings_.drillFolder),
                       backupCounts_};
    RunFacts::Drill drill = RunRestoreDrill(job, ibMan_, work_, cancelled_);
    drill.cause = work_.InUserTerms(drill.cause);
    return drill;
}

bool BackupRun::DrillsTheArchive() const {
    // A ZIP with the server's files names the backup by its folder: it is packed once the backup,
    // proven by itself, has its name.
    return settings_.compress && !format_->NamesBackupByFolder(settings_.includeServerFiles);
}

bool BackupRun::DrillFolderTakesWork() {
    try {
        work_.PlaceFor(
            InScratchFolder(DrillFolder(settings_.drillFolder), platform::ExtractNamePart(names_.backupPath)));
    } catch (const platform::Error& error) {
        failures_.push_back(std::string("O teste de restauração não foi feito. ") + texts::FailureText(error));
        return false;
    }
    return true;
}

bool BackupRun::DrillFits(std::uint64_t backupSize) {
    // The restored database, no smaller than its backup, and the backup itself when it comes out of
    // the archive.
    const std::uint64_t database =
        platform::FileExists(settings_.databasePath) ? platform::FileSize(settings_.databasePath) : 0;
    const std::uint64_t needed = std::max(database, backupSize) + (DrillsTheArchive() ? backupSize : 0);
    auto lack = LackOfRoom(DrillFolder(settings_.drillFolder), needed);
    if (lack) failures_.push_back("O teste de restauração não foi feito. " + *lack);
    return !lack;
}

std::vector<std::string> BackupRun::PruneOldCopies() {
    std::vector<std::string> failures;
    if (settings_.copiesToKeep <= 1) return failures;
    const std::string latestStamp = StampText(platform::Now() + 1.0);  // a day ahead of the clock
    const auto& destinations = settings_.destinations;
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        if (destinations[i].empty()) continue;
        auto destination = DestinationFor(destinations[i], work_);
        // The run's own result in this folder stays, whatever the clock did meanwhile.
        std::string newest = i == 0 ? platform::ExtractNamePart(resultPath_) : CopyName(destination->Name());
        auto old = DatedCopiesToDelete(destination->ListCopies(), destination->Name(), settings_.copiesToKeep, newest,
                                       latestStamp);
        for (const auto& name : old) {
            if (destination->Remove(name))
                facts_.pruned.push_back(destination->Where(name));
            else
                failures.push_back("A cópia antiga " + destination->Where(name) + " não pôde ser apagada.");
        }
    }
    return failures;
}

std::string BackupRun::ArchiveName(const std::string& base, const std::string& stamp) const {
    return platform::ChangeFileExt(
        base, stamp + "-" + std::to_string(archiveNumber_.value_or(upcomingNumber_)) + format_->Extension());
}

std::string BackupRun::CopyName(const std::string& destinationName) const {
    return packed_ ? ArchiveName(destinationName, names_.stampSuffix)
                   : platform::ChangeFileExt(destinationName,
                                             names_.stampSuffix + platform::ExtractFileExt(destinationName));
}

void BackupRun::Note(const std::vector<std::string>& failures) {
    failures_.insert(failures_.end(), failures.begin(), failures.end());
}

}  // namespace app
