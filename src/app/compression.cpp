#include "app/compression.h"

#include <optional>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/read_only_file.h"
#include "zip/cabinet_check.h"
#include "zip/cabinet_maker.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/zip_file.h"
#include "zip/zip_check.h"
#include "zip/zip_item.h"

namespace app {
namespace {

using compression::TZipFile;
using compression::TZipFlags;
using compression::TZipFormat;

// The backup alone, stored under its bare name.
constexpr std::uint16_t kBackupOnlyOptions = 8320;  // NoDirectoryNamesFlag, NoDirectoryEntriesFlag
constexpr int kAddToArchive = 4;

std::function<void(const std::string&)> archiveMadeHook;

// Removes the meter however the packing ends.
class MeterGuard {
public:
    explicit MeterGuard(BusyIndicator& indicator) : indicator_(indicator) {}
    ~MeterGuard() { indicator_.RemoveMeter(); }
    MeterGuard(const MeterGuard&) = delete;
    MeterGuard& operator=(const MeterGuard&) = delete;

private:
    BusyIndicator& indicator_;
};

}  // namespace

bool PackZipArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    UserMessages& messages, std::vector<std::string>& leftOut) {
    TZipFile zip;
    std::string backupLeftOut;
    zip.OnMessageCallback = [&](std::uint16_t id, std::uint16_t, std::int32_t, std::int32_t, const char* item,
                                const char* reason, std::int32_t&) {
        if (id != compression::kDzipMessageFileLeftOut) return;
        std::string path = item ? item : "";
        if (path == backupPath) backupLeftOut = reason ? reason : "";
        else leftOut.push_back(path + ": " + (reason ? reason : ""));
    };
    zip.ZipFormats = {TZipFormat::QuietFlag};
    zip.wZipSubOptions = {};
    zip.lpszZipFile.SetText(archiveName.c_str());
    bool packed;
    if (serverFiles) {
        packed = ExecuteZipWithServerFiles(zip, *serverFiles, messages);
    } else {
        zip.Options = TZipFlags::FromValue(kBackupOnlyOptions);
        zip.lpszItemList.SetText(compression::ZipFileItem(backupPath).c_str());
        packed = zip.Execute(kAddToArchive);
    }
    // An archive of the server's files alone is no archive of the backup.
    if (!backupLeftOut.empty()) throw platform::Error("o backup ficou de fora do arquivo compactado: " + backupLeftOut);
    return packed;
}

void PackCabArchive(const std::string& archiveName, const std::string& backupPath, const ServerFiles* serverFiles,
                    BusyIndicator& indicator, std::vector<std::string>& leftOut) {
    std::optional<ServerFileSnapshot> snapshot;  // outlives the maker, which reads the copies at Close
    if (serverFiles) snapshot.emplace(archiveName);
    compression::CabinetMaker maker;
    maker.SetFileName(archiveName);
    indicator.ShowMeter("Compactando...");
    {
        MeterGuard meter(indicator);
        if (serverFiles) AddServerFilesAroundEvents(maker, *serverFiles, *snapshot, leftOut);
        maker.OnArchiveProgress = [&indicator](int percent) { indicator.SetMeterPercent(percent); };
        maker.AddFiles(backupPath, 0);
        maker.Close();
    }
}

void ReadArchiveBack(const std::string& archiveName, bool cabinet, const std::string& backupPath) {
    if (archiveMadeHook) archiveMadeHook(archiveName);
    compression::RequiredEntry backup{platform::ExtractNamePart(backupPath),
                                      platform::ReadOnlyFile::Open(backupPath)->Size()};
    // Read from the disk, not from what the system still holds in memory of the write.
    platform::FlushAndForgetCache(archiveName);
    if (cabinet) compression::CheckCabinet(archiveName, backup);
    else compression::CheckZipArchive(archiveName, backup);
}

void SetArchiveMadeHookForTesting(std::function<void(const std::string& archiveName)> hook) {
    archiveMadeHook = std::move(hook);
}

}  // namespace app
