#include "platform/shared_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace platform {

std::unique_ptr<SharedFile> SharedFile::OpenForWriting(const std::string& path) {
    // POSIX opens never lock a file against other openers: sharing is the default.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) throw Error("Cannot open file \"" + path + "\". " + std::strerror(errno));
    return std::unique_ptr<SharedFile>(new SharedFile(descriptor));
}

SharedFile::~SharedFile() { ::close(descriptor_); }

void SharedFile::SeekToEnd() { ::lseek(descriptor_, 0, SEEK_END); }

bool SharedFile::Write(std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(descriptor_, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace platform
