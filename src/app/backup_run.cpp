// One backup run: the backup itself, its record, the archive, the copies and the pruning.

#include <algorithm>

#include "app/backup_main.h"
#include "app/backup_record.h"
#include "app/archive_format.h"
#include "app/conversions.h"
#include "app/destination.h"
#include "app/destinations.h"
#include "app/last_result.h"
#include "app/retention.h"
#include "app/settings_names.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/run_lock.h"

namespace app {
namespace {

constexpr const char* kBusyText = "Executando Backup...";
constexpr const char* kEmptyPrimaryDestination = "O primeiro destino do backup está vazio: confira \"Destino:\".";

// Clears Busy, removes the indicator and ends the run's state however the run ends.
class RunGuard {
public:
    RunGuard(bool& busy, std::unique_ptr<BusyIndicator>& indicator, std::optional<WorkFolders>& work)
        : busy_(busy), indicator_(indicator), work_(work) {}
    ~RunGuard() {
        work_.reset();
        indicator_.reset();
        busy_ = false;
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    bool& busy_;
    std::unique_ptr<BusyIndicator>& indicator_;
    std::optional<WorkFolders>& work_;
};

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : kLineBreak) + line;
    return text;
}

}  // namespace

int BackupMain::CopiesToKeep() const { return StrToInt(controls_.Text(TextControl::edArmazenar)); }

std::string BackupMain::ArchiveName(const std::string& base, const std::string& stamp) const {
    return platform::ChangeFileExt(base, stamp + "-" + std::to_string(ArchiveNumber) + format_->Extension());
}

std::string BackupMain::CopyName(const std::string& destinationName) const {
    return packed_ ? ArchiveName(destinationName, StampSuffix)
                   : platform::ChangeFileExt(destinationName, StampSuffix + platform::ExtractFileExt(destinationName));
}

void BackupMain::RunBackup() { RunKeepingResult(false); }

// A run that got past its refusals leaves its result however it ends; a failed tool's is kept by
// Run itself, before the box that tells it, which may wait for hours.
void BackupMain::RunKeepingResult(bool scheduled) {
    if (Busy) return Run(scheduled);  // refused at once; the run under way keeps its own result
    runStarted_ = false;
    try {
        Run(scheduled);
    } catch (const std::exception& error) {
        if (runStarted_) KeepResult(false, ShortCause(error.what()), scheduled);
        throw;
    }
    if (runStarted_ && lastRunRecorded_) KeepResult(true, "", scheduled);
}

void BackupMain::KeepResult(bool succeeded, const std::string& cause, bool scheduled) {
    const LastResult result{platform::Now(), succeeded, cause};
    lastResult_ = result;
    try {
        WriteLastResult(ConfigPath, result);
    } catch (const std::exception&) {
        // A settings folder the tool may not write: the result lasts as long as the program.
    }
    if (OnRunResult) OnRunResult(result, scheduled);
}

std::optional<LastResult> BackupMain::LastRunResult() const {
    auto kept = ReadLastResult(ConfigPath);
    if (!lastResult_ || (kept && kept->endedAt > lastResult_->endedAt)) return kept;
    return lastResult_;
}

void BackupMain::CancelRuns() {
    cancelled_ = true;
    ibMan_.Cancel();
}

void BackupMain::Run(bool scheduled) {
    if (Busy) {
        // A request that arrives while a run waits for the tool never starts a second run.
        ui_.messages.ShowMessage("EM PROCESSO DE BACKUP...");
        return;
    }
    if (cancelled_) return;
    // Another process backing up with these settings (the tray, the schedule, a timed job): a
    // scheduled tick leaves the slot to it, a request by hand is told.
    auto lock = platform::RunLock::TryAcquire(ConfigPath);
    if (!lock) {
        if (scheduled) return;
        throw platform::Error("Já há um backup em andamento com as configurações " + ConfigPath + ".");
    }
    lastRunRecorded_ = false;
    runStarted_ = true;
    failures_.clear();
    resultPath_.clear();
    packed_ = false;
    format_ = ArchiveFormatFor(controls_.Checked(CheckControl::rbCab) ? ArchiveKind::Cabinet : ArchiveKind::Zip);
    std::unique_ptr<BusyIndicator> indicator;
    Busy = true;
    RunGuard guard(Busy, indicator, work_);
    indicator = ui_.busyIndicators.ShowBusyIndicator(kBusyText);
    if (!Destinations)
        throw platform::Error("As configurações não foram carregadas: não há destino para o backup.");

    PrepareNames();
    work_.emplace();
    std::vector<std::string> folders = *Destinations;
    folders.push_back(ServerDir + "BACKUP" + platform::PathSeparatorText());
    RemoveAbandonedWork(folders);
    if (!WriteBackup()) {
        KeepResult(false, cancelled_ ? kCancelledCause : ToolFailureCause(ibMan_.RecentLines(), ibMan_.LastStartError()),
                   scheduled);
        ui_.messages.ShowMessage(std::string("Houve Falha na tentativa de restaurar a Base") + kLineBreak +
                                 "Ligar para a Corvanta informando os problemas na janela acima...");
        return;
    }
    lastBackupHere_ = platform::Now();
    ArchiveNumber = RecordBackup(ConfigPath, lastBackupHere_);
    lastRunRecorded_ = true;
    resultPath_ = BackupPath;
    if (controls_.Checked(CheckControl::ckComp)) Pack(*indicator);
    CopyToDestinations();
    PruneOldCopies();
    if (!failures_.empty()) throw platform::Error(JoinLines(failures_));
}

bool BackupMain::WriteBackup() {
    // The tool writes where no other user can reach, and the backup takes its name only once the
    // tool has ended well: a failed or killed run never leaves a partial file under that name.
    std::string written;
    try {
        written = work_->PlaceFor(BackupPath);
    } catch (const platform::Error& error) {
        throw platform::Error("O backup não pode ser gravado em " + BackupPath + ": " + error.what());
    }
    ibMan_.Filename = DatabasePath;
    ibMan_.Databasename = controls_.Text(TextControl::CbBD);  // named when the alias has no database
    ibMan_.Destination = written;
    ibMan_.ShowProgress = controls_.Checked(CheckControl::ckVerb);
    if (cancelled_ || !ibMan_.Backup(false, true)) return false;
    platform::PublishFile(written, BackupPath);
    return true;
}

void BackupMain::Pack(BusyIndicator& indicator) {
    std::string archive = ArchiveName(ArchiveBase, "");
    try {
        ServerFiles serverFiles{ServerDir, CountersPath, BackupPath};
        ArchiveJob job{work_->PlaceFor(archive), archive, BackupPath,
                       controls_.Checked(CheckControl::ckLogs) ? &serverFiles : nullptr, ui_.messages, indicator};
        std::vector<std::string> leftOut;
        format_->Pack(job, leftOut);
        // The archive goes on with everything else; each file it lacks is named at the run's end.
        for (const auto& file : leftOut) NoteFailure("Deixado de fora de " + archive + ": " + file);
        // The backup goes once the archive is all there is: the archive must read back whole first.
        format_->ReadBack(job.archivePath, BackupPath);
        platform::PublishFile(job.archivePath, archive);
    } catch (const std::exception& error) {
        NoteFailure("A compactação falhou; o backup ficou sem compactar em " + BackupPath + ": " + error.what());
        return;
    }
    resultPath_ = archive;
    packed_ = true;
    if (!platform::RemoveFile(BackupPath))
        NoteFailure("O backup sem compactar não pôde ser apagado depois da compactação: " + BackupPath);
}

void BackupMain::PrepareNames() {
    int keep = CopiesToKeep();
    if (Destinations->empty())
        throw platform::Error(platform::FormatMessage("Índice da lista fora de faixa (%d)", "0"));
    // An empty first item (a leading comma) names no file: the backup would land, stamped, in the
    // current folder, and the pruning would then delete "_*.*" there.
    if (Destinations->front().empty()) throw platform::Error(kEmptyPrimaryDestination);
    CheckDestinationNames(*Destinations);
    BackupPath = Destinations->front();
    StampSuffix.clear();
    if (keep > 1) {
        StampSuffix = "_" + StampText(platform::Now());
        BackupPath = platform::ChangeFileExt(BackupPath, StampSuffix + platform::ExtractFileExt(BackupPath));
    }
    ArchiveBase = platform::ExtractFileFolder(BackupPath) + platform::ExtractNamePart(BackupPath);
}

void BackupMain::CopyToDestinations() {
    if (!Destinations || Destinations->size() < 2 || resultPath_.empty()) return;
    for (std::size_t a = 1; a < Destinations->size(); ++a) {
        const std::string& item = (*Destinations)[a];
        if (item.empty()) continue;  // two commas in a row name no destination
        auto destination = DestinationFor(item, *work_);
        std::string name = CopyName(destination->Name());
        // A copy of an earlier run under the same name is replaced, once the new one is complete.
        try {
            destination->Put(resultPath_, name);
        } catch (const std::exception& error) {
            NoteFailure("A cópia para " + destination->Where(name) + " não foi feita: " + error.what());
        }
    }
}

void BackupMain::PruneOldCopies() {
    int keep = CopiesToKeep();
    if (keep <= 1 || !Destinations) return;
    const std::string latestStamp = StampText(platform::Now() + 1.0);  // a day ahead of the clock
    for (std::size_t i = 0; i < Destinations->size(); ++i) {
        const std::string& item = (*Destinations)[i];
        if (item.empty()) continue;
        auto destination = DestinationFor(item, *work_);
        // The run's own result in this folder stays, whatever the clock did meanwhile.
        std::string newest = i == 0 ? platform::ExtractNamePart(resultPath_) : CopyName(destination->Name());
        for (const auto& old : DatedCopiesToDelete(destination->ListCopies(), destination->Name(), keep, newest, latestStamp))
            if (!destination->Remove(old))
                NoteFailure("A cópia antiga " + destination->Where(old) + " não pôde ser apagada.");
    }
}

}  // namespace app
