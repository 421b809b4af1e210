#pragma once
// Files and /dev/shm objects that must be the user's alone: checked on the open descriptor (never by
// name, which another user could change in between), and flocks on them that end.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform::posix {

// Why what the open descriptor's stat shows is not a file of owner's alone (a regular file of
// owner, the effective user unless said, with a single link); nothing when it is. The failure is
// one of Operation::Examine without a name, for the caller to tell as its own (Error::As).
std::optional<Error> WhyNotOwnFile(const struct stat& info, uid_t owner = ::geteuid());

// A problem of something found that is not as the user's own must be: a failure of
// Operation::Examine without a name (AccessDenied), for the caller to tell as its own.
Error Flaw(Problem problem, std::vector<std::string> arguments = {});

// Opens (flags: O_RDWR, with O_CREAT and O_EXCL as wanted) the shm_open object systemName, mode
// 0600, never through a link. Throws platform::Error (Operation::UseSharedObject on its
// SharedObjectPath) when it is there but is not the user's alone (WhyNotOwnFile, or open to
// others). Empty, with errno set, when it cannot be opened.
Descriptor OpenOwnSharedObject(const std::string& systemName, int flags);

// Where the system keeps a shm_open object, the name its errors give.
std::string SharedObjectPath(const std::string& systemName);

// flock(fd, operation) on the file named name waiting at most bound; false when the lock stayed
// taken that long. Throws TerminationError when a termination signal comes first, platform::Error
// (Operation::Lock on name) when flock fails.
bool FlockWithin(int fd, int operation, std::chrono::milliseconds bound, const std::string& name);

}  // namespace platform::posix
