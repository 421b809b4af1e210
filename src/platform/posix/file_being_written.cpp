#include "platform/file_being_written.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {

// Readers tell a file still being written by the exclusive lock held on it here: flock locks
// belong to one opening of the file, so a reader in this same process sees it too.
class FileBeingWritten::Impl {
public:
    posix::Descriptor file;
};

FileBeingWritten::FileBeingWritten(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->file = posix::Descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!impl_->file.Valid() || ::flock(impl_->file.Get(), LOCK_EX) != 0)
        throw SystemFailure(Operation::Create, path, errno);
}

FileBeingWritten::~FileBeingWritten() = default;

void FileBeingWritten::Release() { impl_->file = posix::Descriptor(); }

}  // namespace platform
