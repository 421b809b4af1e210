/*
 * Opens a file for writing without shutting out other openers, creating it with mode 0644 when
 * missing, and keeps its POSIX descriptor in an Impl that lives as long as the SharedFile. Callers
 * call SeekToEnd before Write to put their bytes after the current end.
 */
#include "platform/shared_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {

class SharedFile::Impl {
public:
    explicit Impl(posix::Descriptor opened) : file(std::move(opened)) {}
    posix::Descriptor file;
};

// O_CLOEXEC keeps the descriptor out of programs this process starts.
std::unique_ptr<SharedFile> SharedFile::OpenForWriting(const std::string& path) {
    // POSIX opens never lock a file against other openers: sharing is the default.
    posix::Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // OpenForWriting never returns a SharedFile without a valid descriptor.
    if (!file.Valid()) throw SystemFailure(Operation::OpenSharedFile, path, errno);
    return std::unique_ptr<SharedFile>(new SharedFile(std::make_unique<Impl>(std::move(file))));
}

SharedFile::SharedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SharedFile::~SharedFile() = default;

void SharedFile::SeekToEnd() { ::lseek(impl_->file.Get(), 0, SEEK_END); }

bool SharedFile::Write(std::string_view data) { return posix::WriteAll(impl_->file.Get(), data.data(), data.size()); }

}  // namespace platform
