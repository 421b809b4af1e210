#pragma once
// Cabinets, made by the cabinet maker with a progress meter in the busy indicator; a backup the
// tool is still writing is followed as a ZIP's is, without one.

#include "app/archives/archive_format.h"

namespace app {

class CabArchive : public ArchiveFormat {
public:
    const char* Extension() const override { return ".CAB"; }
    bool FollowsWriters() const override { return true; }
    bool NamesBackupByFolder(bool) const override { return false; }
    // With the server's files, they go in before the backup.
    void Pack(const ArchiveJob& job, std::vector<std::string>& leftOut) const override;

private:
    void Check(const std::string& archivePath, const compression::RequiredEntry& backup) const override;
    void Extract(const std::string& archivePath, const compression::RequiredEntry& backup,
                 const std::string& targetPath) const override;
};

}  // namespace app
