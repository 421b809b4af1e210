#pragma once
// Reads a file from its start to its end, also one another program is still writing: while a
// platform::FileBeingWritten holds it, its present end is no end, and the reader waits there for
// more until the writer lets the file go.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class ReadOnlyFile;

class GrowingFileReader {
public:
    // Asked on every wait at the end of a file still being written; false stops the reading.
    using GoOn = std::function<bool()>;

    // file must outlive the reader. follow: the file may still be being written.
    GrowingFileReader(const ReadOnlyFile& file, bool follow);

    // Reads up to size bytes where the last read ended, fewer where the file ends for now; 0 at
    // its end. Returns nothing when goOn said no. Throws platform::Error as ReadOnlyFile::ReadAt.
    std::optional<std::size_t> Read(void* buffer, std::size_t size, const GoOn& goOn);

    std::uint64_t Offset() const { return offset_; }
    // The file's last write time, in seconds since 1970 (UTC): as opened, or when its writer was
    // found to have let it go, as a file read afterwards would be dated.
    std::int64_t ModifiedSeconds() const { return modifiedSeconds_; }

private:
    const ReadOnlyFile& file_;
    bool following_;
    std::uint64_t offset_ = 0;
    std::int64_t modifiedSeconds_;
};

}  // namespace platform
