/*
 * Packs a backup into a ZIP through the zip library, either alone under its bare name or together
 * with the server's files, and checks and extracts through the compression routines. During Pack,
 * the library's left-out messages are sorted: one for the backup itself is held aside and becomes
 * an error, and every other one goes into leftOut as "path: reason".
 */
#include "app/archives/zip_archive.h"

#include "platform/error.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/zip_check.h"
#include "zip/zip_extract.h"
#include "zip/zip_file.h"
#include "zip/zip_item.h"

namespace app {
namespace {

using compression::TZipFile;
using compression::TZipFlags;
using compression::TZipFormat;

// The backup alone, stored under its bare name.
constexpr std::uint16_t kBackupOnlyOptions = 8320;  // NoDirectoryNamesFlag, NoDirectoryEntriesFlag

}  // namespace

void ZipArchive::Pack(const ArchiveJob& job, std::vector<std::string>& leftOut) const {
    TZipFile zip;
    std::string backupLeftOut;
    // Only left-out messages are used; a null item or reason counts as empty text.
    zip.OnMessageCallback = [&](std::uint16_t id, std::uint16_t, std::int32_t, std::int32_t, const char* item,
                                const char* reason, std::int32_t&) {
        if (id != compression::kDzipMessageFileLeftOut) return;
        std::string path = item ? item : "";
        // This matches only when the library reports the path exactly as the job gave it.
        if (path == job.backupPath)
            backupLeftOut = reason ? reason : "";
        else
            leftOut.push_back(path + ": " + (reason ? reason : ""));
    };
    zip.ZipFormats = {TZipFormat::QuietFlag};
    zip.wZipSubOptions = {};
    zip.lpszZipFile.SetText(job.archivePath.c_str());
    bool packed;
    if (job.serverFiles) {
        packed = ExecuteZipWithServerFiles(zip, *job.serverFiles, job.messages);
    } else {
        zip.Options = TZipFlags::FromValue(kBackupOnlyOptions);
        zip.lpszItemList.SetText(compression::ZipFileItem(job.backupPath).c_str());
        // Following a growing backup is set up only when the backup is packed alone; with server
        // files, job.stop is not read here.
        if (job.stop) {
            zip.Extra2 = compression::kDzipFollowWriters;
            // Each call copies the current stop flag into cancel.
            zip.OnMajorCallback = [&job](const char*, std::int32_t, bool& cancel) { cancel = *job.stop; };
        }
        packed = zip.Execute(compression::kDzipAddFunction);
    }
    // An archive of the server's files alone is no archive of the backup.
    if (!backupLeftOut.empty()) throw platform::Error("o backup ficou de fora do arquivo compactado: " + backupLeftOut);
    // The missing backup is checked first, so it is the error reported when both happen.
    if (!packed) throw platform::Error("o compactador não criou " + job.archiveName);
}

void ZipArchive::Check(const std::string& archivePath, const compression::RequiredEntry& backup) const {
    compression::CheckZipArchive(archivePath, backup);
}

void ZipArchive::Extract(const std::string& archivePath, const compression::RequiredEntry& backup,
                         const std::string& targetPath) const {
    compression::ExtractZipBackup(archivePath, backup, targetPath);
}

}  // namespace app
