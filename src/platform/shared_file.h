#pragma once
// A file opened for writing that every other process may open, read and write at the same time
// (Windows: FILE_SHARE_READ | FILE_SHARE_WRITE). Writes go straight to the file, unbuffered.

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class SharedFile {
public:
    // Creates the file when it does not exist, then opens it for writing. Throws platform::Error
    // ("Cannot open file "<name>". <reason>") when it cannot.
    static std::unique_ptr<SharedFile> OpenForWriting(const std::string& path);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void SeekToEnd();
    // False when not everything could be written.
    bool Write(std::string_view data);

    class Impl;

private:
    explicit SharedFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;  // the open file
};

}  // namespace platform
