// One backup run: the backup itself, its record, the archive, the copies and the pruning.

#include "app/backup_main.h"
#include "app/backup_record.h"
#include "app/compression.h"
#include "app/conversions.h"
#include "app/settings_names.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace app {
namespace {

constexpr const char* kBusyText = "Executando Backup...";
constexpr const char* kEmptyPrimaryDestination = "O primeiro destino do backup está vazio: confira \"Destino:\".";

// Clears Busy and removes the indicator however the run ends.
class RunGuard {
public:
    RunGuard(bool& busy, std::unique_ptr<BusyIndicator>& indicator) : busy_(busy), indicator_(indicator) {}
    ~RunGuard() {
        indicator_.reset();
        busy_ = false;
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    bool& busy_;
    std::unique_ptr<BusyIndicator>& indicator_;
};

}  // namespace

int BackupMain::CopiesToKeep() const { return StrToInt(controls_.Text(TextControl::edArmazenar)); }

std::string BackupMain::ArchiveName(const std::string& base, const std::string& stamp) const {
    const char* extension = controls_.Checked(CheckControl::rbCab) ? ".CAB" : ".ZIP";
    return platform::ChangeFileExt(base, stamp + "-" + std::to_string(ArchiveNumber) + extension);
}

void BackupMain::RunBackup() {
    if (Busy) {
        // A request that arrives while a run waits for the tool never starts a second run.
        ui_.messages.ShowMessage("EM PROCESSO DE BACKUP...");
        return;
    }
    lastRunRecorded_ = false;
    lastRunZipFailed_ = false;
    std::unique_ptr<BusyIndicator> indicator;
    Busy = true;
    RunGuard guard(Busy, indicator);
    indicator = ui_.busyIndicators.ShowBusyIndicator(kBusyText);
    if (!Destinations)
        throw platform::Error("As configurações não foram carregadas: não há destino para o backup.");

    PrepareNames();
    ibMan_.Filename = DatabasePath;
    ibMan_.Destination = BackupPath;
    ibMan_.ShowProgress = controls_.Checked(CheckControl::ckVerb);
    if (!ibMan_.Backup(false, true)) {
        ui_.messages.ShowMessage(std::string("Houve Falha na tentativa de restaurar a Base") + kLineBreak +
                                 "Ligar para a Corvanta informando os problemas na janela acima...");
        return;
    }
    ArchiveNumber = RecordBackup(ConfigPath, platform::Now());
    lastRunRecorded_ = true;
    if (controls_.Checked(CheckControl::ckComp)) {
        std::string archive = ArchiveName(ArchiveBase, "");
        ServerFiles serverFiles{ServerDir, CountersPath, BackupPath};
        const ServerFiles* withServerFiles = controls_.Checked(CheckControl::ckLogs) ? &serverFiles : nullptr;
        if (controls_.Checked(CheckControl::rbCab))
            PackCabArchive(archive, BackupPath, withServerFiles, *indicator);
        else
            lastRunZipFailed_ = !PackZipArchive(archive, BackupPath, withServerFiles, ui_.messages);
    }
    CopyToDestinations();
    PruneOldCopies();
}

void BackupMain::PrepareNames() {
    int keep = CopiesToKeep();
    if (Destinations->empty())
        throw platform::Error(platform::FormatMessage("Índice da lista fora de faixa (%d)", "0"));
    // An empty first item (a leading comma) names no file: the backup would land, stamped, in the
    // current folder, and the pruning would then delete "_*.*" there.
    if (Destinations->front().empty()) throw platform::Error(kEmptyPrimaryDestination);
    BackupPath = Destinations->front();
    StampSuffix.clear();
    if (keep > 1) {
        StampSuffix = "_" + StampText(platform::Now());
        BackupPath = platform::ChangeFileExt(BackupPath, StampSuffix + platform::ExtractFileExt(BackupPath));
    }
    ArchiveBase = platform::ExtractFileFolder(BackupPath) + platform::ExtractNamePart(BackupPath);
}

void BackupMain::CopyToDestinations() {
    if (!Destinations || Destinations->size() < 2) return;
    bool compressed = controls_.Checked(CheckControl::ckComp);
    for (std::size_t a = 1; a < Destinations->size(); ++a) {
        const std::string& item = (*Destinations)[a];
        if (item.empty()) continue;  // two commas in a row name no destination
        std::string source, target;
        if (compressed) {
            source = ArchiveName(ArchiveBase, "");  // the base already carries the stamp
            target = ArchiveName(item, StampSuffix);
        } else {
            source = BackupPath;
            target = platform::ChangeFileExt(item, StampSuffix + platform::ExtractFileExt(item));
        }
        // A target that exists, or any failure, passes this destination over without a message.
        platform::CopyFileNoOverwrite(source, target);
    }
}

void BackupMain::PruneOldCopies() {
    int keep = CopiesToKeep();
    if (keep <= 1) return;
    for (const auto& item : *Destinations) {
        if (item.empty()) continue;
        std::string pattern = platform::ExtractNamePart(platform::ChangeFileExt(item, "_*.*"));
        std::string folder = platform::ExtractFileFolder(item);
        // Name order puts the oldest stamps first, so the oldest copies go.
        auto entries = platform::ListFolder(folder, pattern);
        std::size_t count = entries.size();
        for (const auto& entry : entries) {
            if (count <= static_cast<std::size_t>(keep)) break;
            platform::RemoveFile(folder + entry.name);
            --count;
        }
    }
}

}  // namespace app
