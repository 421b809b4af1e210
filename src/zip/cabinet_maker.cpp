#include "zip/cabinet_maker.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/open_file_limit.h"
#include "platform/path_rules.h"
#include "platform/processors.h"
#include "platform/read_only_file.h"
#include "platform/wildcard.h"
#include "zip/cabinet_writer.h"
#include "zip/percent.h"

namespace compression {
namespace {

// Each added file is held open until the cabinet is written, so that a log rotated or removed in
// the meantime still goes in as it was added. The process's own limit on open files is raised
// toward the system's (nothing here waits with select(), which a high limit would break), and half
// of it is spent on held files, the rest left to libraries, pipes and the cabinet itself. Files
// beyond that are opened again by name when written. The raise stops at kWantedOpenFiles so that
// child programs do not inherit a huge limit (some close every possible descriptor when they start).
constexpr std::uint64_t kWantedOpenFiles = 16384;

std::uint64_t HeldFileBudget() { return platform::RaiseOpenFileLimit(kWantedOpenFiles) / 2; }

}  // namespace

// What the maker holds between SetFileName and Close: the files taken, and the counts that turn
// the reading into progress.
class CabinetMaker::Cabinet {
public:
    explicit Cabinet(CabinetMaker& maker) : maker_(maker), heldBudget_(HeldFileBudget()) {}

    // Takes the file as it stands now; throws platform::Error naming the file and the reason when it
    // is not a plain readable file or does not fit.
    void Add(const std::string& path, const std::string& name) {
        std::unique_ptr<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::Open(path);
        std::uint64_t size = opened->Size();
        if (totalBytes_ + size > kCabinetMostFolderBytes) throw DoesNotFit(path, size, maker_.archiveName_);
        if (entries_.size() == kCabinetMostFiles)
            throw platform::Error("\"" + path + "\" não cabe no arquivo CAB " + maker_.archiveName_ +
                                  ": um arquivo CAB guarda no máximo " + std::to_string(kCabinetMostFiles) +
                                  " arquivos");
        // Readers would give one entry's data under the other's name.
        if (!names_.insert(name).second)
            throw platform::Error("\"" + path + "\" não pôde entrar no arquivo CAB: já há nele um arquivo chamado " +
                                  name);
        CabinetEntry entry{{name, size, opened->ModifiedSeconds()}, path, nullptr, false};
        entry.followed = maker_.stop_ && opened->WriterAtWork();
        // A followed file is read from what was opened now: its name may be taken by then.
        if (entry.followed || heldFiles_ < heldBudget_) {
            entry.held = std::move(opened);
            ++heldFiles_;
        }
        entries_.push_back(std::move(entry));
        totalBytes_ += size;
    }

    void Write(const std::string& path) {
        CabinetWriteOptions options;
        options.threads = maker_.threads_;
        options.stop = maker_.stop_;
        options.archiveName = maker_.archiveName_;
        options.progress = [this](std::size_t entry, std::uint64_t entryDone, std::uint64_t allDone) {
            if (entry != item_) {
                item_ = entry;
                lastItemPercent_ = -1;
            }
            Report(PercentOf(allDone, totalBytes_), PercentOf(entryDone, entries_[entry].record.size));
        };
        options.waiting = [this] {
            if (maker_.OnArchiveProgress) maker_.OnArchiveProgress(lastArchivePercent_);
        };
        Report(0, 0);
        WriteCabinet(path, entries_, options);
    }

private:
    void Report(int archivePercent, int itemPercent) {
        if (archivePercent != lastArchivePercent_ && maker_.OnArchiveProgress)
            maker_.OnArchiveProgress(lastArchivePercent_ = archivePercent);
        if (itemPercent != lastItemPercent_ && maker_.OnItemProgress)
            maker_.OnItemProgress(lastItemPercent_ = itemPercent);
    }

    CabinetMaker& maker_;
    std::vector<CabinetEntry> entries_;
    std::unordered_set<std::string> names_;
    std::uint64_t heldBudget_;
    std::uint64_t heldFiles_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::size_t item_ = 0;
    int lastArchivePercent_ = -1;
    int lastItemPercent_ = -1;
};

CabinetMaker::CabinetMaker() : threads_(std::clamp(platform::UsableProcessors(), 1, kMostThreads)) {}
CabinetMaker::~CabinetMaker() = default;

void CabinetMaker::SetFileName(const std::string& path, const std::string& archiveName) {
    cabinet_.reset();
    fileName_ = path;
    archiveName_ = archiveName.empty() ? platform::ExtractNamePart(path) : archiveName;
    cabinet_ = std::make_unique<Cabinet>(*this);
}

void CabinetMaker::SetThreads(int threads) { threads_ = std::clamp(threads, 1, kMostThreads); }

void CabinetMaker::FollowWriters(const std::atomic<bool>& stop) { stop_ = &stop; }

void CabinetMaker::AddFiles(const std::string& mask, std::uint32_t attributeFilter) {
    if (!cabinet_) throw platform::Error("Nenhum arquivo CAB está aberto para receber " + mask);
    std::string folder = platform::ExtractFileFolder(mask);
    std::string namePart = platform::ExtractNamePart(mask);
    constexpr std::uint32_t kFiltered = platform::kAttributeHidden | platform::kAttributeSystem;
    auto filtered = [&](const platform::FolderEntry& entry) {
        return (entry.attributes & kFiltered & ~attributeFilter) != 0;
    };
    auto listed = platform::ListFolder(folder.empty() ? "." : folder, namePart);
    // A name without wildcards is that one file, letter case and all; what is no plain readable file
    // is refused with the reason.
    if (!platform::HasWildcards(namePart)) {
        auto same =
            std::find_if(listed.begin(), listed.end(), [&](const auto& entry) { return entry.name == namePart; });
        if (same != listed.end() && filtered(*same)) throw platform::Error("\"" + mask + "\" é um arquivo oculto");
        cabinet_->Add(mask, namePart);
        return;
    }
    bool matched = false;
    for (const platform::FolderEntry& entry : listed) {
        // Links are not followed: only what really is a file here matches.
        if ((entry.attributes & (platform::kAttributeFolder | platform::kAttributeLink)) != 0 || filtered(entry))
            continue;
        cabinet_->Add(folder + entry.name, entry.name);
        matched = true;
    }
    if (!matched) throw platform::Error("Nenhum arquivo corresponde a " + mask);
}

void CabinetMaker::Close() {
    if (!cabinet_) throw platform::Error("Nenhum arquivo CAB está aberto para ser fechado");
    std::unique_ptr<Cabinet> cabinet = std::move(cabinet_);
    cabinet->Write(fileName_);
}

}  // namespace compression
