#include "app/archives/server_files.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "platform/error.h"
#include "platform/file_kind.h"
#include "platform/path_rules.h"
#include "regexport/regexpo.h"
#include "serverlink/ip_event.h"
#include "texts/failure_text.h"
#include "zip/cabinet_maker.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/zip_file.h"
#include "zip/zip_item.h"

namespace app {
namespace {

constexpr const char* kServerTarget = "QUENDREL/ZOP_SERVER/1.0";
constexpr int kBeforeServerFiles = 20000;
constexpr int kAfterServerFiles = 20001;
constexpr std::uint16_t kServerFilesOptions = 8193;  // RecurseFlag, NoDirectoryEntriesFlag

std::string LogFolder(const ServerFiles& f) { return f.serverDir + "LOGS" + platform::PathSeparatorText(); }
std::string DocumentsFolder(const ServerFiles& f) {
    const std::string separator = platform::PathSeparatorText();
    return f.serverDir + "Files" + separator + "Documentos" + separator;
}
std::string BackupFolder(const ServerFiles& f) { return f.serverDir + "BACKUP" + platform::PathSeparatorText(); }
std::string CorvantaExport(const ServerFiles& f) { return BackupFolder(f) + "corvanta.reg"; }
std::string QuendrelExport(const ServerFiles& f) { return BackupFolder(f) + "quendrel.reg"; }

// A folder's entries as the server's files are taken: hidden and system entries stay out.
std::vector<platform::FolderEntry> VisibleEntries(const std::string& folder) {
    auto entries = platform::ListFolder(folder, "*.*");
    entries.erase(
        std::remove_if(entries.begin(), entries.end(),
                       [](const platform::FolderEntry& e) {
                           return (e.attributes & (platform::kAttributeHidden | platform::kAttributeSystem)) != 0;
                       }),
        entries.end());
    return entries;
}

void WriteExports(const ServerFiles& files) {
    regexport::ExportRegistryKey(platform::RegistryRoot::CurrentUser, "SOFTWARE\\Corvanta", CorvantaExport(files));
    regexport::ExportRegistryKey(platform::RegistryRoot::CurrentUser, "SOFTWARE\\Quendrel", QuendrelExport(files));
}

void DeleteExports(const ServerFiles& files) {
    platform::RemoveFile(CorvantaExport(files));
    platform::RemoveFile(QuendrelExport(files));
}

// The channel lives for the two events; when it cannot even be made, both sends count as failed.
class ServerNotice {
public:
    // A termination signal during a wait on the channel ends the run (a cancel).
    ServerNotice() {
        try {
            channel_.emplace("");
        } catch (const std::exception& error) {
            if (platform::IsCancel(error)) throw;
        }
    }
    // False when the server could not be told.
    bool Send(int eventNo) {
        if (!channel_) return false;
        try {
            channel_->SendEvent(kServerTarget, eventNo);
            return true;
        } catch (const std::exception& error) {
            if (platform::IsCancel(error)) throw;
            return false;
        }
    }

private:
    std::optional<serverlink::TIPEvent> channel_;
};

// Adds a copy of one server file. One that cannot go in is passed over, and named unless it is
// simply not there (a server without a counters file).
void TryAdd(compression::CabinetMaker& maker, ServerFileSnapshot& snapshot, const std::string& path,
            std::vector<std::string>& leftOut) {
    try {
        maker.AddFiles(snapshot.Take(path), 0);
    } catch (const std::exception& error) {
        if (platform::FileKindAt(path).kind != platform::FileKind::Missing)
            leftOut.push_back(texts::FailureText(error));
    }
}

// The entries of a folder the cabinet takes: what lies directly in it, without its folders. A
// folder that is there but cannot be listed is named, since all it holds stays out.
std::vector<std::string> CabinetEntries(const std::string& folder, std::vector<std::string>& leftOut) {
    auto found = platform::FileKindAt(folder.substr(0, folder.size() - 1));
    if (found.kind == platform::FileKind::Folder && !found.readable) {
        leftOut.push_back("\"" + folder + "\" não pode ser lido: " + found.readError);
        return {};
    }
    std::vector<std::string> paths;
    for (const auto& entry : VisibleEntries(folder))
        if (!entry.IsFolder() || (entry.attributes & platform::kAttributeLink)) paths.push_back(folder + entry.name);
    return paths;
}

// The server is told before its files are taken and after, also when taking them failed; the
// exports go once the files are taken.
void AroundServerEvents(const ServerFiles& files, const std::function<void()>& take,
                        const std::function<void()>& afterNotHeard) {
    ServerNotice notice;
    notice.Send(kBeforeServerFiles);
    std::exception_ptr failure;
    try {
        take();
        DeleteExports(files);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!notice.Send(kAfterServerFiles)) afterNotHeard();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void ZipItemList::AddFile(const std::string& path) {
    Add(path, compression::ZipFileItemRefusal(path), compression::ZipFileItem);
}

void ZipItemList::AddMask(const std::string& path) {
    Add(path, compression::ZipMaskItemRefusal(path), compression::ZipMaskItem);
}

void ZipItemList::Add(const std::string& path, std::string refusal, std::string (*item)(const std::string&)) {
    if (refusal.empty())
        text_ += " " + item(path);
    else
        refused_.push_back({path, std::move(refusal)});
}

void AppendLogItem(ZipItemList& list, const platform::FolderEntry& entry, const std::string& serverDir) {
    std::string upper = entry.name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    for (const char* skipped : {"_OLDLOGS", "_INBOX", "_OUTBOX"})
        if (upper.find(skipped) != std::string::npos) return;
    if (entry.name == "." || entry.name == "..") return;
    std::string path = serverDir + "LOGS" + platform::PathSeparatorText() + entry.name;
    // Only a plain folder is packed with its contents; a folder with other attributes is named as is.
    if (entry.attributes == platform::kAttributeFolder)
        list.AddMask(path + platform::PathSeparatorText() + "*.*");
    else
        list.AddFile(path);
}

ZipItemList BuildZipItemList(const ServerFiles& files) {
    // The blank after the backup leaves the two blanks the list has always had there.
    ZipItemList list(compression::ZipFileItem(files.backupPath) + " ");
    for (const auto& entry : VisibleEntries(LogFolder(files))) AppendLogItem(list, entry, files.serverDir);
    WriteExports(files);
    list.AddMask(BackupFolder(files) + "*.reg");
    list.AddFile(files.countersPath);
    list.AddMask(DocumentsFolder(files) + "*.*");
    return list;
}

void AddServerFilesToCab(compression::CabinetMaker& maker, const ServerFiles& files, ServerFileSnapshot& snapshot,
                         std::vector<std::string>& leftOut) {
    for (const auto& path : CabinetEntries(LogFolder(files), leftOut)) TryAdd(maker, snapshot, path, leftOut);
    regexport::ExportRegistryKey(platform::RegistryRoot::CurrentUser, "SOFTWARE\\Corvanta", CorvantaExport(files));
    TryAdd(maker, snapshot, CorvantaExport(files), leftOut);
    regexport::ExportRegistryKey(platform::RegistryRoot::CurrentUser, "SOFTWARE\\Quendrel", QuendrelExport(files));
    TryAdd(maker, snapshot, QuendrelExport(files), leftOut);
    TryAdd(maker, snapshot, files.countersPath, leftOut);
    for (const auto& path : CabinetEntries(DocumentsFolder(files), leftOut)) TryAdd(maker, snapshot, path, leftOut);
}

bool ExecuteZipWithServerFiles(compression::TZipFile& zip, const ServerFiles& files, UserMessages& messages) {
    // The list, and so the exports, are made before the server hears anything.
    ZipItemList list = BuildZipItemList(files);
    for (const RefusedItem& refused : list.Refused()) {
        std::int32_t unused = 0;
        if (zip.OnMessageCallback)
            zip.OnMessageCallback(compression::kDzipMessageFileLeftOut, 0, 0, 0, refused.path.c_str(),
                                  refused.reason.c_str(), unused);
    }
    zip.lpszItemList.SetText(list.Text().c_str());
    zip.Options = compression::TZipFlags::FromValue(kServerFilesOptions);
    bool packed = false;
    AroundServerEvents(
        files, [&] { packed = zip.Execute(compression::kDzipAddFunction); },
        [&] { messages.ShowMessage("Broker fora do ar..."); });
    return packed;
}

void AddServerFilesAroundEvents(compression::CabinetMaker& maker, const ServerFiles& files,
                                ServerFileSnapshot& snapshot, std::vector<std::string>& leftOut) {
    AroundServerEvents(
        files, [&] { AddServerFilesToCab(maker, files, snapshot, leftOut); }, [] {});
}

}  // namespace app
