#include "platform/run_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/posix/descriptor.h"

namespace platform {
namespace {

// The settings file's real place: links resolved when it exists, made absolute otherwise.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    if (!path.empty() && path.front() == '/') return path;
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

// Opens a lock file without following a link; an existing one that is not writable still locks.
int OpenLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// The user's own folder in the run-time folder; empty when it is missing or not safely the user's.
std::string UserRuntimeFolder() {
    std::string base = EnvironmentValue("XDG_RUNTIME_DIR");
    if (base.empty()) base = "/tmp";
    std::string folder = base + "/fabrano-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return folder;
}

// A name for the settings file's real place that stays the same from one build to the next.
std::string StableHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

}  // namespace

std::unique_ptr<RunLock> RunLock::TryAcquire(const std::string& settingsPath) {
    std::string real = RealPath(settingsPath);
    std::string::size_type slash = real.find_last_of('/');
    std::string lockPath = real.substr(0, slash + 1) + "." + real.substr(slash + 1) + ".lock";
    int fd = OpenLockFile(lockPath);
    if (fd < 0) {
        std::string runtime = UserRuntimeFolder();
        if (!runtime.empty()) {
            lockPath = runtime + "/" + StableHash(real) + ".lock";
            fd = OpenLockFile(lockPath);
        }
    }
    if (fd < 0)
        throw Error("Não foi possível criar a trava de execução de " + settingsPath + ": " +
                    posix::SystemErrorText(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int saved = errno;
        ::close(fd);
        if (saved == EWOULDBLOCK) return nullptr;
        throw Error("Não foi possível travar " + lockPath + ": " + posix::SystemErrorText(saved));
    }
    return std::unique_ptr<RunLock>(new RunLock(fd, lockPath));
}

RunLock::~RunLock() { ::close(fd_); }

}  // namespace platform
