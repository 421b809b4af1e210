#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace platform {
namespace {

Error OpenError(const std::string& path, int code) {
    return Error("Cannot open file \"" + path + "\". " + std::strerror(code));
}

}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
    // Not blocking, so that a pipe with no writer is refused below instead of waited on.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) throw OpenError(path, errno);
    struct stat info {};
    int code = ::fstat(descriptor, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (code != 0) {
        ::close(descriptor);
        throw OpenError(path, code);
    }
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(descriptor, path, static_cast<std::uint64_t>(info.st_size),
                                                          static_cast<std::int64_t>(info.st_mtime)));
}

ReadOnlyFile::~ReadOnlyFile() { ::close(descriptor_); }

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(descriptor_, static_cast<char*>(buffer) + done, size - done,
                              static_cast<off_t>(offset + done));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error("Cannot read file \"" + path_ + "\". " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace platform
