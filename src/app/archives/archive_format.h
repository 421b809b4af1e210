#pragma once
// The kinds of archive a backup is packed into. The run knows only this interface: a new format is
// one more class behind it and one more case in ArchiveFormatFor.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/archives/server_files.h"
#include "app/user_interface.h"

namespace compression {
struct RequiredEntry;
}  // namespace compression

namespace app {

enum class ArchiveKind { Zip, Cabinet };

// One archive to make.
struct ArchiveJob {
    std::string archivePath;  // where it is made: the run's work folder
    std::string archiveName;  // the name it will have, for the messages
    std::string backupPath;
    const ServerFiles* serverFiles = nullptr;  // given: the server's files go in too
    UserMessages& messages;
    BusyIndicator& indicator;
    // Set: the backup is still being written (a platform::FileBeingWritten holds it) and is read
    // as it grows, until its writer lets it go or stop turns true.
    const std::atomic<bool>* stop = nullptr;
};

class ArchiveFormat {
public:
    virtual ~ArchiveFormat() = default;
    // ".ZIP" or ".CAB".
    virtual const char* Extension() const = 0;
    // Whether Pack can follow a backup still being written (ArchiveJob::stop).
    virtual bool FollowsWriters() const = 0;
    // Whether the backup's entry is named by its folders too, so that the archive must be made from
    // the backup where it is published.
    virtual bool NamesBackupByFolder(bool withServerFiles) const = 0;
    // Makes the archive; throws platform::Error when it cannot be made or lacks the backup. Files
    // that exist but stayed out are added to leftOut, each as its path and the reason.
    virtual void Pack(const ArchiveJob& job, std::vector<std::string>& leftOut) const = 0;
    // Reads the finished archive back from the disk, through a reader that is not the one that wrote
    // it, checks every entry's data and that the backup is there whole; throws platform::Error
    // saying what is wrong.
    void ReadBack(const std::string& archivePath, const std::string& backupPath) const;
    // Writes the backup held in the archive to targetPath, a new file (created here, private to the
    // user; an existing file or link there is an error, never followed or overwritten); throws
    // platform::Error naming the archive and what is wrong (no such entry, damaged data, a write
    // that failed, e.g. a full disk). A partial target is removed before the throw.
    void ExtractBackup(const std::string& archivePath, const compression::RequiredEntry& backup,
                       const std::string& targetPath) const;

private:
    virtual void Check(const std::string& archivePath, const compression::RequiredEntry& backup) const = 0;
    virtual void Extract(const std::string& archivePath, const compression::RequiredEntry& backup,
                         const std::string& targetPath) const = 0;
};

std::unique_ptr<ArchiveFormat> ArchiveFormatFor(ArchiveKind kind);

// Tests damage an archive here, between its making and its reading back.
void SetArchiveMadeHookForTesting(std::function<void(const std::string& archiveName)> hook);

}  // namespace app
