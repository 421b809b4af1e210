/*
 * Implements the descriptor helpers on plain system calls. Descriptors are handed back through the
 * Descriptor owner, so they close on every way out.
 */
#include "platform/posix/descriptor.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::posix {

bool OpenPipe(Descriptor& readEnd, Descriptor& writeEnd) {
    int ends[2];
    // Both ends get close-on-exec at creation, with no gap in which a started child could inherit
    // them.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd = Descriptor(ends[0]);
    writeEnd = Descriptor(ends[1]);
    return true;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // An interrupted write is retried, and a short write moves on past the bytes already
            // written.
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

Descriptor CreateTemporaryBeside(const std::string& target, std::string& temporaryName, unsigned mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name carries the process id and the attempt number, so each of the 100 tries uses a
        // fresh name.
        temporaryName = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
        Descriptor made(::open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        // Only a name that is already taken moves on to the next attempt; any other failure
        // returns at once, with errno set.
        if (made.Valid() || errno != EEXIST) return made;
    }
    return Descriptor();
}

bool RealPathOf(const std::string& path, std::string& real) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    real = resolved;
    // realpath allocated the buffer with malloc, so it is freed once it has been copied.
    std::free(resolved);
    return true;
}

}  // namespace platform::posix
