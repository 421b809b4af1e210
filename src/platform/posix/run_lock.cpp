#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/own_object.h"
#include "platform/stable_hash.h"
#include "platform/user_folders.h"

namespace platform {
namespace {

// Who the lock file beside the settings belongs to: the user, or, when root runs settings of
// another user (a service's), that user, so that the administrator's runs and the service's take
// turns on one lock that the service can still open, and that no third user can hold. (Where that
// folder takes no lock file, each keeps a lock of its own.)
uid_t LockOwnerFor(const std::string& settings) {
    struct stat info {};
    if (::geteuid() == 0 && ::stat(settings.c_str(), &info) == 0) return info.st_uid;
    return ::geteuid();
}

// Opens the lock file at path, never through a link, and makes sure on the open file that it is
// owner's alone; one made here is given to owner. Empty, with errno set, when there is none and
// none can be made there; throws naming it when it is not owner's.
// Another owner's file is made whole under a temporary name and moved into place without
// replacing anything, so that no opener ever finds it still the maker's.
posix::Descriptor OpenOwnLockFile(const std::string& path, uid_t owner = ::geteuid()) {
    posix::Descriptor lock;
    if (owner == ::geteuid()) {
        lock = posix::Descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    } else {
        std::string temporary;
        posix::Descriptor made = posix::CreateTemporaryBeside(path, temporary, 0600);
        if (made.Valid()) {
            if (::fchown(made.Get(), owner, static_cast<gid_t>(-1)) == 0 &&
                ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
                return made;
            ::unlink(temporary.c_str());
        }
        errno = EEXIST;  // whatever kept it from being made, the one there may do
    }
    if (!lock.Valid() && errno == EEXIST)
        lock = posix::Descriptor(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!lock.Valid()) {
        const int openError = errno;
        // One that is there but cannot be opened is someone else's, or a link.
        if (::lstat(path.c_str(), &info) != 0) {
            errno = openError;
            return lock;
        }
        if (S_ISLNK(info.st_mode)) throw Error(Operation::UseLock, path, Problem::IsLink, ErrorKind::AccessDenied);
        if (const auto flaw = posix::WhyNotOwnFile(info, owner)) throw flaw->As(Operation::UseLock, path);
        throw SystemFailure(Operation::OpenLock, path, openError);
    }
    if (::fstat(lock.Get(), &info) != 0) throw SystemFailure(Operation::UseLock, path, errno);
    if (const auto flaw = posix::WhyNotOwnFile(info, owner)) throw flaw->As(Operation::UseLock, path);
    return lock;
}

bool Private(const posix::Descriptor& lock) {
    struct stat info {};
    return ::fstat(lock.Get(), &info) == 0 && (info.st_mode & 077) == 0;
}

// A lock of the user's own for settings whose folder takes no lock file or that are not a file
// yet (the registry store), keyed by the settings' real (else absolute) path.
std::string UserLockFilePath(const std::string& settingsPath) {
    std::string absolute = settingsPath;
    char here[4096];
    if (absolute.empty() || absolute.front() != '/')
        absolute = std::string(::getcwd(here, sizeof here) ? here : "") + "/" + absolute;
    return UserLockFolder() + "/" + StableHash(absolute) + ".lock";
}

posix::Descriptor OpenUserLockFile(const std::string& settingsPath) {
    return OpenOwnLockFile(UserLockFilePath(settingsPath));
}

// The lock file beside the settings. One that an older version left open to others may be held
// by anyone who opened it then, and changing its mode would not take it back from them: it is
// replaced with a new private file, one process of the user's at a time (through the user's own
// lock of the settings), so that two of them never lock two different files.
posix::Descriptor OpenLockBeside(const std::string& real) {
    const std::string::size_type slash = real.find_last_of('/');
    const std::string path = real.substr(0, slash + 1) + "." + real.substr(slash + 1) + ".lock";
    const uid_t owner = LockOwnerFor(real);
    posix::Descriptor lock = OpenOwnLockFile(path, owner);
    if (!lock.Valid() || Private(lock)) return lock;
    const std::string turnPath = UserLockFilePath(real + ".replace");
    posix::Descriptor turn = OpenOwnLockFile(turnPath);
    if (!turn.Valid()) throw SystemFailure(Operation::OpenLock, turnPath, errno);
    if (!posix::FlockWithin(turn.Get(), LOCK_EX, std::chrono::seconds(10), turnPath))
        throw Error(Operation::UseLock, path, Problem::NotReplaced, ErrorKind::WouldBlock);
    lock = OpenOwnLockFile(path, owner);
    if (Private(lock)) return lock;
    std::string temporary;
    posix::Descriptor replacement = posix::CreateTemporaryBeside(path, temporary, 0600);
    if (!replacement.Valid() ||
        (owner != ::geteuid() && ::fchown(replacement.Get(), owner, static_cast<gid_t>(-1)) != 0) ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw SystemFailure(Operation::UseLock, path, error, Problem::OpenToOthersKept);
    }
    return OpenOwnLockFile(path, owner);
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
    try {
        if (posix::RealPathOf(settingsPath, real)) {
            lock = OpenLockBeside(real);
            // A folder that takes no lock file: a lock of the user's own, never the settings file
            // itself, which anyone who may read it could lock.
            if (!lock.Valid()) lock = OpenUserLockFile(real);
        } else {
            lock = OpenUserLockFile(settingsPath);
        }
    } catch (const Error& error) {
        throw Error(Operation::CreateRunLock, settingsPath, error);
    }
    if (!lock.Valid()) throw SystemFailure(Operation::CreateRunLock, settingsPath, errno);
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        throw SystemFailure(Operation::LockRun, settingsPath, errno);
    }
    return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Impl>(std::move(lock))));
}

RunLock::RunLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RunLock::~RunLock() = default;

}  // namespace platform
