/*
 * Creates a file that must not exist yet, open to the user only, and writes it in order or at
 * offsets. Finish closes it and keeps it; a NewFile destroyed before Finish removes the file, but
 * only while the path still names the file it made.
 */
#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {

class NewFile::Impl {
public:
    posix::Descriptor file;
    struct stat made {};  // which file it is, so that only this one is removed
};

namespace {

Error WriteError(const std::string& path, int code) { return SystemFailure(Operation::Write, path, code); }

}  // namespace

NewFile::NewFile(const std::string& path) : path_(path), impl_(std::make_unique<Impl>()) {
    impl_->file =
        posix::Descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!impl_->file.Valid() || ::fstat(impl_->file.Get(), &impl_->made) != 0) {
        // Saved before reset closes the descriptor, which may change errno.
        int failure = errno;
        impl_.reset();
        throw SystemFailure(Operation::Create, path, failure);
    }
}

NewFile::~NewFile() {
    if (!impl_) return;
    struct stat there {};
    // lstat, so that a link placed at the path is compared rather than followed; another device or
    // inode there is left alone.
    if (::lstat(path_.c_str(), &there) == 0 && there.st_dev == impl_->made.st_dev && there.st_ino == impl_->made.st_ino)
        ::unlink(path_.c_str());
}

void NewFile::Write(const void* data, std::size_t size) {
    if (!posix::WriteAll(impl_->file.Get(), static_cast<const char*>(data), size)) throw WriteError(path_, errno);
}

void NewFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        ssize_t written = ::pwrite(impl_->file.Get(), bytes + done, size - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a full disk, so the loop cannot spin.
        if (written <= 0) throw WriteError(path_, written < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(written);
    }
}

void NewFile::SetModifiedTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // UTIME_OMIT keeps the access time; only the modified time is set.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    if (::futimens(impl_->file.Get(), times) != 0) throw WriteError(path_, errno);
}

void NewFile::Finish() {
    // When close fails impl_ stays, so the destructor still removes the file.
    if (impl_->file.Close() != 0) throw WriteError(path_, errno);
    impl_.reset();
}

}  // namespace platform
