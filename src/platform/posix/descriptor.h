#pragma once
// The one owner of a POSIX file descriptor, and what the file routines share with it: a write that
// finishes, a private temporary file created beside its target, a path's real place.

#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>

#include "platform/error.h"

namespace platform::posix {

// Owns a descriptor and closes it once, on every way out; moves, never copies. Closing also
// releases any flock held through it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.Release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }

    // Closes now, for callers that must know whether the close succeeded (it may report a write
    // failure); 0, or -1 with errno set. Closing an empty owner does nothing and gives 0.
    int Close() {
        int fd = Release();
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int fd_ = -1;
};

// A pipe whose ends close on exec; false with errno set.
bool OpenPipe(Descriptor& readEnd, Descriptor& writeEnd);

// Writes all of it, retrying short and interrupted writes; false with errno set.
bool WriteAll(int fd, const char* data, std::size_t size);

// A new file beside target, created exclusively under a temporary name with mode; empty, with errno
// set, when it cannot be made.
Descriptor CreateTemporaryBeside(const std::string& target, std::string& temporaryName, unsigned mode);

// The path with every link and "." or ".." step resolved; false with errno set when it cannot be.
bool RealPathOf(const std::string& path, std::string& real);

}  // namespace platform::posix
