#pragma once
// What the POSIX file routines share: a descriptor that closes itself, a write that finishes, a
// private temporary file created beside its target, and a path's real place.

#include <unistd.h>

#include <cstddef>
#include <string>

namespace platform::posix {

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Writes all of it, retrying short and interrupted writes; false with errno set.
bool WriteAll(int fd, const char* data, std::size_t size);

// A new file beside target, created exclusively under a temporary name; -1 with errno set when it
// cannot be made.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryName, unsigned mode);

std::string SystemErrorText(int code);

// The path with every link and "." or ".." step resolved; false with errno set when it cannot be.
bool RealPathOf(const std::string& path, std::string& real);

}  // namespace platform::posix
