/*
 * Implements the steps every archive format shares and picks the format class for a kind. ReadBack
 * calls the test hook if one is set, records the backup's bare name and current size as the
 * required entry, drops the archive from the cache and passes both to the format's own Check;
 * ExtractBackup only forwards to Extract.
 */
#include "app/archives/archive_format.h"

#include "app/archives/cab_archive.h"
#include "app/archives/zip_archive.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/read_only_file.h"
#include "zip/read_back.h"

namespace app {
namespace {

// Empty until a test sets it; ReadBack calls it only when it is set.
std::function<void(const std::string&)> archiveMadeHook;

}  // namespace

void ArchiveFormat::ReadBack(const std::string& archivePath, const std::string& backupPath) const {
    if (archiveMadeHook) archiveMadeHook(archivePath);
    // The size is read from the backup file as it stands at this call, and Check compares the
    // archive's entry against it.
    compression::RequiredEntry backup{platform::ExtractNamePart(backupPath),
                                      platform::ReadOnlyFile::Open(backupPath)->Size()};
    // Read from the disk, not from what the system still holds in memory of the write.
    platform::FlushAndForgetCache(archivePath);
    Check(archivePath, backup);
}

void ArchiveFormat::ExtractBackup(const std::string& archivePath, const compression::RequiredEntry& backup,
                                  const std::string& targetPath) const {
    Extract(archivePath, backup, targetPath);
}

std::unique_ptr<ArchiveFormat> ArchiveFormatFor(ArchiveKind kind) {
    if (kind == ArchiveKind::Cabinet) return std::make_unique<CabArchive>();
    // Any kind other than Cabinet, Zip included, gets a ZipArchive.
    return std::make_unique<ZipArchive>();
}

void SetArchiveMadeHookForTesting(std::function<void(const std::string& archiveName)> hook) {
    archiveMadeHook = std::move(hook);
}

}  // namespace app
