/*
 * Checks objects and files for being the user's alone on the open descriptor's own stat, and takes
 * flocks by repeated non-blocking tries within a bound.
 */
#include "platform/posix/own_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/bounded_wait.h"
#include "platform/error.h"

namespace platform::posix {

Error Flaw(Problem problem, std::vector<std::string> arguments) {
    return Error(Operation::Examine, "", problem, ErrorKind::AccessDenied, std::move(arguments));
}

std::optional<Error> WhyNotOwnFile(const struct stat& info, uid_t owner) {
    if (!S_ISREG(info.st_mode)) return Flaw(Problem::NotPlainFile);
    if (info.st_uid != owner) return Flaw(Problem::OtherUsersObject, {"uid " + std::to_string(info.st_uid)});
    // A second name means another path reaches the same file.
    if (info.st_nlink != 1) return Flaw(Problem::SeveralNames, {std::to_string(info.st_nlink)});
    return std::nullopt;
}

std::string SharedObjectPath(const std::string& systemName) { return "/dev/shm" + systemName; }

Descriptor OpenOwnSharedObject(const std::string& systemName, int flags) {
    // The 0600 mode applies only when O_CREAT makes the object; O_NOFOLLOW makes the open fail on
    // a link.
    Descriptor object(::shm_open(systemName.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!object.Valid()) return object;
    struct stat info {};
    // Throws rather than returning empty, which would read as not openable.
    if (::fstat(object.Get(), &info) != 0) throw SystemFailure(Operation::Examine, SharedObjectPath(systemName), errno);
    std::optional<Error> flaw = WhyNotOwnFile(info);
    // Any group or other permission bit, as in 0640, is refused.
    if (!flaw && (info.st_mode & 077) != 0) flaw = Flaw(Problem::OpenToOthers);
    if (flaw) throw flaw->As(Operation::UseSharedObject, SharedObjectPath(systemName));
    return object;
}

bool FlockWithin(int fd, int operation, std::chrono::milliseconds bound, const std::string& name) {
    return WaitInSlices(
        [fd, operation, &name](std::chrono::milliseconds slice) {
            if (::flock(fd, operation | LOCK_NB) == 0) return true;
            // EINTR counts as one more failed try, like a lock held elsewhere.
            if (errno != EWOULDBLOCK && errno != EINTR) throw SystemFailure(Operation::Lock, name, errno);
            // flock has no time-out of its own: look again shortly.
            std::this_thread::sleep_for(std::min(slice, std::chrono::milliseconds(5)));
            return false;
        },
        bound);
}

}  // namespace platform::posix
