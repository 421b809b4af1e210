#pragma once
// A file opened for reading and held open. What it reads stays the file it opened, even when the
// name is afterwards removed or given to another file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ReadOnlyFile {
public:
    // Opens a plain file without following a link at its name and without waiting on a pipe that
    // has no writer. Throws platform::Error naming the file and the reason, which is one of:
    //   "<path>" é um link simbólico
    //   "<path>" não é um arquivo comum (pasta | FIFO | socket | dispositivo de caracteres | dispositivo de blocos)
    //   "<path>" não pode ser lido: <system's reason>
    static std::unique_ptr<ReadOnlyFile> Open(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Size and last write time (seconds since 1970, UTC, and the part of a second in nanoseconds)
    // as they were when opened.
    std::uint64_t Size() const { return size_; }
    std::int64_t ModifiedSeconds() const { return modifiedSeconds_; }
    std::int64_t ModifiedNanoseconds() const { return modifiedNanoseconds_; }

    // Reads up to size bytes at offset; fewer only where the file ends. Throws platform::Error
    // ("<path>" não pode ser lido: <reason>).
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

    // Whether a FileBeingWritten still holds the file: more may come after its present end.
    bool WriterAtWork() const;
    // The last write time now, in seconds since 1970 (UTC): a file read as it grew was written
    // after it was opened. Throws platform::Error like ReadAt.
    std::int64_t ModifiedSecondsNow() const;
    // The size now, of a file that may have grown since it was opened. Throws like ReadAt.
    std::uint64_t SizeNow() const;
    // Waits until the file grows beyond knownSize, something else happens to it, or timeoutMs
    // passes; a reader that follows a writer calls WriterAtWork again afterwards.
    void WaitForMore(std::uint64_t knownSize, int timeoutMs) const;

    class Impl;

private:
    ReadOnlyFile(std::unique_ptr<Impl> impl, std::string path, std::uint64_t size, std::int64_t modifiedSeconds,
                 std::int64_t modifiedNanoseconds);
    std::unique_ptr<Impl> impl_;  // the open file
    std::string path_;
    std::uint64_t size_;
    std::int64_t modifiedSeconds_;
    std::int64_t modifiedNanoseconds_;
};

}  // namespace platform
