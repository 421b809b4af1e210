#pragma once
// A file the tool makes and fills piece by piece: created only where nothing stands under its name
// (never through a link), readable by the user only, and gone again unless it was finished.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class NewFile {
public:
    // Throws platform::Error (Operation::Create on path), also when a file or a
    // link is already there.
    explicit NewFile(const std::string& path);
    // Removes an unfinished file: the one it made, not whatever has taken its name since.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Appends; throws platform::Error (Operation::Write on path), a full disk
    // or a file size limit among the reasons.
    void Write(const void* data, std::size_t size);
    // Writes over what the file holds at offset (a record filled in once it is known); the next
    // Write still appends. Throws like Write.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Last write time, in seconds since 1970 (UTC) and the part of a second in nanoseconds.
    void SetModifiedTime(std::int64_t seconds, std::int64_t nanoseconds);
    // Closes the file and keeps it. It is not flushed to disk. Throws like Write when the close
    // reports a write that failed, and the file goes then.
    void Finish();

    class Impl;

private:
    std::string path_;
    std::unique_ptr<Impl> impl_;  // the open file, until it is finished
};

}  // namespace platform
