#pragma once
// Files and /dev/shm objects that must be the user's alone: checked on the open descriptor (never by
// name, which another user could change in between), and flocks on them that end.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/posix/descriptor.h"

namespace platform::posix {

// Why what the open descriptor's stat shows is not a file of owner's alone (a regular file of
// owner, the effective user unless said, with a single link); empty when it is.
std::string WhyNotOwnFile(const struct stat& info, uid_t owner = ::geteuid());

// Opens (flags: O_RDWR, with O_CREAT and O_EXCL as wanted) the shm_open object systemName, mode
// 0600, never through a link. Throws platform::Error naming it when it is there but is not the
// user's alone (WhyNotOwnFile, or open to others). Empty, with errno set, when it cannot be opened.
Descriptor OpenOwnSharedObject(const std::string& systemName, int flags);

// Where the system keeps a shm_open object, for messages.
std::string SharedObjectPath(const std::string& systemName);

// flock(fd, operation) waiting at most bound; false when the lock stayed taken that long. Throws
// TerminationError when a termination signal comes first, platform::Error when flock fails.
bool FlockWithin(int fd, int operation, std::chrono::milliseconds bound);

}  // namespace platform::posix
