/*
 * Opens only plain files for reading, looking at the name with lstat before the open and at the
 * opened descriptor with fstat after, and records size and modified time as that fstat saw them.
 * Reads go by pread at any offset, so they share no file position. SizeNow and ModifiedSecondsNow
 * look at the open file again, WriterAtWork probes for an exclusive flock, and WaitForMore blocks
 * until the file may have grown.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {
namespace {

Error Unreadable(const std::string& path, int code) { return SystemFailure(Operation::OpenToRead, path, code); }

Error IsLink(const std::string& path) {
    return Error(Operation::OpenToRead, path, Problem::IsLink, ErrorKind::AccessDenied);
}

// Throws unless mode is a plain file's.
void RequirePlainFile(const std::string& path, mode_t mode) {
    if (S_ISREG(mode)) return;
    // lstat shows a link itself, so it is reported as a link, not as what it points to.
    if (S_ISLNK(mode)) throw IsLink(path);
    const FileType type = S_ISDIR(mode)    ? FileType::Folder
                          : S_ISFIFO(mode) ? FileType::Fifo
                          : S_ISSOCK(mode) ? FileType::Socket
                          : S_ISCHR(mode)  ? FileType::CharacterDevice
                          : S_ISBLK(mode)  ? FileType::BlockDevice
                                           : FileType::Unknown;
    throw Error(Operation::OpenToRead, path, Problem::NotPlainFile, ErrorKind::Other, {FileTypeName(type)});
}

}  // namespace

class ReadOnlyFile::Impl {
public:
    explicit Impl(posix::Descriptor opened) : file(std::move(opened)) {}
    posix::Descriptor file;
};

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
    // Looked at before opening, as merely opening a device can act on it (a tape rewinds).
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw Unreadable(path, errno);
    RequirePlainFile(path, info.st_mode);
    // What stands at the name may change in between: the open follows no link and waits on no
    // pipe, and what it opened is looked at again.
    posix::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid()) {
        // ELOOP here comes from O_NOFOLLOW: a link took the name after the lstat.
        if (errno == ELOOP) throw IsLink(path);
        throw Unreadable(path, errno);
    }
    if (::fstat(file.Get(), &info) != 0) throw Unreadable(path, errno);
    RequirePlainFile(path, info.st_mode);
    int flags = ::fcntl(file.Get(), F_GETFL);
    // O_NONBLOCK only kept the open from waiting; reads afterwards block as usual.
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw Unreadable(path, errno);
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(
        std::make_unique<Impl>(std::move(file)), path, static_cast<std::uint64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)));
}

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<Impl> impl, std::string path, std::uint64_t size,
                           std::int64_t modifiedSeconds, std::int64_t modifiedNanoseconds)
    : impl_(std::move(impl)),
      path_(std::move(path)),
      size_(size),
      modifiedSeconds_(modifiedSeconds),
      modifiedNanoseconds_(modifiedNanoseconds) {}

ReadOnlyFile::~ReadOnlyFile() = default;

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(impl_->file.Get(), static_cast<char*>(buffer) + done, size - done,
                              static_cast<off_t>(offset + done));
        // End of file: fewer bytes return, e.g. ReadAt(90, buffer, 20) on a 100-byte file gives
        // 10.
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Unreadable(path_, errno);
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool ReadOnlyFile::WriterAtWork() const {
    // A shared lock fails with EWOULDBLOCK only while another holds an exclusive flock; any other
    // failure reports no writer.
    if (::flock(impl_->file.Get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(impl_->file.Get(), LOCK_UN);
    return false;
}

std::int64_t ReadOnlyFile::ModifiedSecondsNow() const {
    struct stat info {};
    if (::fstat(impl_->file.Get(), &info) != 0) throw Unreadable(path_, errno);
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

std::uint64_t ReadOnlyFile::SizeNow() const {
    struct stat info {};
    if (::fstat(impl_->file.Get(), &info) != 0) throw Unreadable(path_, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

void ReadOnlyFile::WaitForMore(std::uint64_t knownSize, int timeoutMs) const {
    // A fresh watch each call, closed on return.
    posix::Descriptor watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    // The watch goes through this descriptor's link, so it follows the opened file, not whatever
    // now stands at path_.
    const std::string opened = "/proc/self/fd/" + std::to_string(impl_->file.Get());
    if (!watch.Valid() ||
        ::inotify_add_watch(watch.Get(), opened.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
        // No way to be told: a short wait stands in for the news.
        ::poll(nullptr, 0, std::min(timeoutMs, 10));
        return;
    }
    // What was written before the watch began is not announced: look once more first.
    struct stat info {};
    // E.g. knownSize 1000 and 1200 bytes now: returns at once.
    if (::fstat(impl_->file.Get(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > knownSize) return;
    // Returns on any watched event or at the timeout without telling which; even a change of
    // attributes alone ends the wait.
    pollfd ready{watch.Get(), POLLIN, 0};
    ::poll(&ready, 1, timeoutMs);
}

}  // namespace platform
