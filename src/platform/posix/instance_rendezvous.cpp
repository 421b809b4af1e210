/*
 * Lets the launches of one user meet at a place in the user's runtime folder. The constructor
 * blocks until it holds an exclusive flock on "<name>.lock", so only one launch decides at a time,
 * and the lock ends when the object goes. While holding it, a launch can call ClearLeftSocket to
 * remove "<name>.socket".
 */
#include "platform/instance_rendezvous.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/user_folders.h"

namespace platform {

class InstanceRendezvous::Impl {
public:
    explicit Impl(posix::Descriptor held) : lock(std::move(held)) {}
    posix::Descriptor lock;  // closing it lets the next launch decide
};

InstanceRendezvous::InstanceRendezvous(const std::string& name) {
    const std::string place = UserRuntimeFolder() + "/" + name;
    socketPath_ = place + ".socket";
    const std::string lockPath = place + ".lock";
    posix::Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.Valid()) throw SystemFailure(Operation::OpenLock, lockPath, errno);
    struct stat info {};
    if (::fstat(lock.Get(), &info) != 0) throw SystemFailure(Operation::UseLock, lockPath, errno);
    // A lock file owned by another user is refused rather than waited on.
    if (info.st_uid != ::geteuid())
        throw Error(Operation::UseLock, lockPath, Problem::OtherUsersObject, ErrorKind::AccessDenied,
                    {"uid " + std::to_string(info.st_uid)});
    int locked;
    // flock is retried when a signal interrupts the wait.
    do {
        locked = ::flock(lock.Get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) throw SystemFailure(Operation::Lock, lockPath, errno);
    impl_ = std::make_unique<Impl>(std::move(lock));
}

InstanceRendezvous::~InstanceRendezvous() = default;

void InstanceRendezvous::ClearLeftSocket() const {
    struct stat info {};
    if (::lstat(socketPath_.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw SystemFailure(Operation::Examine, socketPath_, errno);
    }
    // Only a socket of the user's own is removed; anything else under the name is reported, not
    // deleted.
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        throw Error(Operation::UseSocket, socketPath_, Problem::NotUsersSocket, ErrorKind::AccessDenied);
    // ENOENT here means the socket vanished in between, which is accepted.
    if (::unlink(socketPath_.c_str()) != 0 && errno != ENOENT)
        throw SystemFailure(Operation::Delete, socketPath_, errno);
}

}  // namespace platform
