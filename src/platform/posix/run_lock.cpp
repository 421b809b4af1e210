#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {
namespace {

// Opens a lock file without following a link. It holds nothing, so every user who runs the same
// settings may open it; one that cannot be written still locks.
posix::Descriptor OpenLockFile(const std::string& path) {
    posix::Descriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (lock.Valid()) {
        ::fchmod(lock.Get(), 0644);  // whatever the creation mask
        return lock;
    }
    if (errno == EACCES) lock = posix::Descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return lock;
}

// A name for a path that stays the same from one build to the next.
std::string StableHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// For settings that are not a file yet: a lock of the user's own in a folder of the user's in /tmp.
posix::Descriptor OpenUserLockFile(const std::string& settingsPath) {
    std::string folder = "/tmp/fabrano-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        errno = EPERM;
        return posix::Descriptor();
    }
    std::string absolute = settingsPath;
    char here[4096];
    if (absolute.empty() || absolute.front() != '/') absolute = std::string(::getcwd(here, sizeof here) ? here : "") + "/" + absolute;
    return posix::Descriptor(::open((folder + "/" + StableHash(absolute) + ".lock").c_str(),
                                    O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace

class RunLock::Impl {
public:
    explicit Impl(posix::Descriptor locked) : file(std::move(locked)) {}
    posix::Descriptor file;  // closing it releases the lock
};

std::unique_ptr<RunLock> RunLock::TryAcquire(const std::string& settingsPath) {
    posix::Descriptor lock;
    std::string real;
    if (posix::RealPathOf(settingsPath, real)) {
        std::string::size_type slash = real.find_last_of('/');
        lock = OpenLockFile(real.substr(0, slash + 1) + "." + real.substr(slash + 1) + ".lock");
        // A folder that takes no lock file: the settings file itself, which is then updated in place.
        if (!lock.Valid()) lock = posix::Descriptor(::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    } else {
        lock = OpenUserLockFile(settingsPath);
    }
    if (!lock.Valid())
        throw Error("Não foi possível criar a trava de execução de " + settingsPath + ": " +
                    posix::SystemErrorText(errno));
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        throw Error("Não foi possível travar a execução de " + settingsPath + ": " + posix::SystemErrorText(errno));
    }
    return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Impl>(std::move(lock))));
}

RunLock::RunLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RunLock::~RunLock() = default;

}  // namespace platform
