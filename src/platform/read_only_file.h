#pragma once
// A file opened for reading and held open. What it reads stays the file it opened, even when the
// name is afterwards removed or given to another file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace platform {

class ReadOnlyFile {
public:
    // Opens an ordinary file; throws platform::Error ("Cannot open file "<name>". <reason>") when it
    // cannot or the name is a folder, pipe or device.
    static std::unique_ptr<ReadOnlyFile> Open(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Size and last write time (seconds since 1970, UTC) as they were when opened.
    std::uint64_t Size() const { return size_; }
    std::int64_t ModifiedSeconds() const { return modifiedSeconds_; }

    // Reads up to size bytes at offset; fewer only where the file ends. Throws platform::Error.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

private:
    ReadOnlyFile(int descriptor, std::string path, std::uint64_t size, std::int64_t modifiedSeconds)
        : descriptor_(descriptor), path_(std::move(path)), size_(size), modifiedSeconds_(modifiedSeconds) {}
    int descriptor_;
    std::string path_;
    std::uint64_t size_;
    std::int64_t modifiedSeconds_;
};

}  // namespace platform
