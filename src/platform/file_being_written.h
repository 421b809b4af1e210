#pragma once
// A file another program fills while this one reads it as it grows: made empty and private here,
// then handed to the writer by name. While the object holds it, readers that open the file know it
// is still being written (ReadOnlyFile::WriterAtWork) and wait at its end for more; Release says
// the writer has ended well and the file is whole. A writer that failed must have its readers
// stopped before the object goes, as its going also ends the wait. Windows: the object holds a lock
// on a byte past the file's end, and the writer must open the file letting others read it.

#include <memory>
#include <string>

namespace platform {

class FileBeingWritten {
public:
    // Creates the file, empty, where nothing stands under the name (never through a link), readable
    // by the user only. Throws platform::Error (Operation::Create on path).
    explicit FileBeingWritten(const std::string& path);
    ~FileBeingWritten();
    FileBeingWritten(const FileBeingWritten&) = delete;
    FileBeingWritten& operator=(const FileBeingWritten&) = delete;

    void Release();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
