#pragma once
// Packs the backup while the tool writes it, so that a packed run takes about the longer of the
// two instead of their sum. The backup's file is made here, empty and private, for the tool to
// write into; the packer follows it on a thread of its own until the tool has ended well, and is
// stopped, its archive thrown away, when the tool fails or the run ends first.

#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "app/archives/archive_format.h"
#include "platform/file_being_written.h"

namespace app {

class PackingAlongside {
public:
    // Makes job.backupPath and starts packing it into job.archivePath; throws platform::Error when
    // the file cannot be made. lowPriority: the packer, and the threads it starts, yield the
    // processors and the disk to everything else, as the tool does.
    PackingAlongside(const ArchiveFormat& format, ArchiveJob job, bool lowPriority);
    ~PackingAlongside();
    PackingAlongside(const PackingAlongside&) = delete;
    PackingAlongside& operator=(const PackingAlongside&) = delete;

    // The tool has ended well: the backup is whole. Returns once the packer is done with it, as
    // the packer opens the file by its name only when it writes the archive out, so the backup
    // keeps its name in the work folder until then.
    void WriterEnded();
    // The archive's path; throws what stopped the packer. Files left out of it are added to leftOut.
    std::string Archive(std::vector<std::string>& leftOut);

private:
    platform::FileBeingWritten backup_;  // let go only after the packer has stopped
    ArchiveJob job_;
    std::atomic<bool> stop_{false};
    std::vector<std::string> leftOut_;
    std::exception_ptr failure_;
    std::thread packer_;
};

}  // namespace app
