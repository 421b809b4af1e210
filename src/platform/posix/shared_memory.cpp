// Named shared memory on shm_open. Windows keeps a named object alive while any handle to it is
// open; here every opener holds a shared flock on the object for as long as it has it open, and the
// one that closes it last (it alone gets the exclusive lock) removes the name.

#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace platform {
namespace {

bool PlainNameCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string SystemObjectName(std::string_view kind, std::string_view name) {
    // Every byte that is not plainly safe in a file name ("/" above all) is written as %XX, so that
    // distinct names stay distinct.
    std::string encoded;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (PlainNameCharacter(b)) {
            encoded += c;
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", b);
            encoded += buffer;
        }
    }
    if (encoded.size() > 180) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
        encoded = encoded.substr(0, 160) + buffer;
    }
    return "/fabrano." + std::to_string(::getuid()) + "." + std::string(kind) + "." + encoded;
}

class SharedMemory::Impl {
public:
    int fd = -1;
    std::string systemName;
};

SharedMemory::SharedMemory(std::unique_ptr<Impl> impl, unsigned char* data, std::size_t size, bool created)
    : impl_(std::move(impl)), data_(data), size_(size), created_(created) {}

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, std::size_t size) {
    auto impl = std::make_unique<Impl>();
    impl->systemName = SystemObjectName("shm", name);
    bool created = false;
    for (int attempt = 0;; ++attempt) {
        int fd = ::shm_open(impl->systemName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw Error(SystemError("Could not open shared memory " + std::string(name)));
        // Alone with it: whoever had it open is gone, maybe killed before it could remove the name.
        bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            throw Error(SystemError("Could not open shared memory " + std::string(name)));
        }
        if (info.st_nlink == 0 && attempt < 100) {
            // The last user removed it between our open and our lock: open the new one.
            ::close(fd);
            continue;
        }
        if (info.st_uid != ::getuid()) {
            ::close(fd);
            throw Error("Shared memory " + std::string(name) + " belongs to another user");
        }
        if (alone && info.st_size > 0) {
            // What a dead process left is no one's: the block starts new and empty, as a Windows
            // mapping does once its last handle is gone.
            if (::ftruncate(fd, 0) != 0) {
                ::close(fd);
                throw Error(SystemError("Could not reset shared memory " + std::string(name)));
            }
            info.st_size = 0;
        }
        // From here on a shared hold, like every other user's. While the exclusive one turns into it
        // another opener may find itself alone too; it can only empty a block nobody uses yet.
        while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
        }
        if (static_cast<std::size_t>(info.st_size) < size) {
            // Growing only adds zero bytes; two openers growing at once agree on the result.
            created = info.st_size == 0;
            if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
                ::close(fd);
                throw Error(SystemError("Could not size shared memory " + std::string(name)));
            }
        }
        impl->fd = fd;
        break;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, impl->fd, 0);
    if (data == MAP_FAILED) {
        ::close(impl->fd);
        throw Error(SystemError("Could not map shared memory " + std::string(name)));
    }
    return std::unique_ptr<SharedMemory>(
        new SharedMemory(std::move(impl), static_cast<unsigned char*>(data), size, created));
}

SharedMemory::~SharedMemory() {
    ::munmap(data_, size_);
    // Only the last holder gets the exclusive lock; it removes the name, so that the next opener
    // finds a new, empty block, as when the last handle of a Windows mapping is closed.
    if (::flock(impl_->fd, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(impl_->systemName.c_str());
    ::close(impl_->fd);
}

}  // namespace platform
