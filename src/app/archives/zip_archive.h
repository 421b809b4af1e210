#pragma once
// ZIP archives, made through the zip library binding.

#include "app/archives/archive_format.h"

namespace app {

class ZipArchive : public ArchiveFormat {
public:
    const char* Extension() const override { return ".ZIP"; }
    bool FollowsWriters() const override { return true; }
    bool NamesBackupByFolder(bool withServerFiles) const override { return withServerFiles; }
    // The library's own failure, and a library that cannot be loaded, throw like any other.
    void Pack(const ArchiveJob& job, std::vector<std::string>& leftOut) const override;

private:
    void Check(const std::string& archivePath, const compression::RequiredEntry& backup) const override;
    void Extract(const std::string& archivePath, const compression::RequiredEntry& backup,
                 const std::string& targetPath) const override;
};

}  // namespace app
