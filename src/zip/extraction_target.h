#pragma once
// What taking the backup out of a ZIP archive and out of a cabinet share: the new file it goes to,
// and the words for an extraction that fails.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/new_file.h"
#include "zip/read_back.h"

namespace compression {

// "O backup não pôde ser extraído de <path>: <what>"
platform::Error ExtractionFailed(const std::string& path, const std::string& what);

// The file the backup is extracted to: made new, private to the user, never through a link, and
// removed unless the extraction finishes with all of the backup in it.
class ExtractionTarget {
public:
    // Throws ExtractionFailed naming the archive when the target cannot be made (something is there).
    ExtractionTarget(const std::string& archivePath, const std::string& targetPath);

    // Throws platform::Error naming the target when the write fails (a full disk).
    void Write(const void* data, std::size_t size);
    // Keeps the target when it holds backup.size bytes (any number when that is 0); throws
    // ExtractionFailed otherwise, or when the close reports a failed write.
    void Finish(const RequiredEntry& backup);

private:
    std::string archivePath_;
    platform::NewFile file_;
    std::uint64_t written_ = 0;
};

}  // namespace compression
