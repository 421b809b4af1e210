#pragma once
// The POSIX mode bits of a file access.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/file_access.h"

namespace platform::posix {

inline mode_t FileMode(FileAccess access) { return access == FileAccess::OwnerOnly ? 0600 : 0644; }

// The mode a file that replaces another gets: the replaced file's read and write bits when it is a
// plain file of the user's own with a single name; otherwise, for a file planted by someone else or
// another name of one, the mode given.
inline mode_t ModeHandedOn(const struct stat& replaced, mode_t otherwise) {
    const bool usersOwn = S_ISREG(replaced.st_mode) && replaced.st_uid == ::geteuid() && replaced.st_nlink == 1;
    return usersOwn ? replaced.st_mode & 0666 : otherwise;
}

}  // namespace platform::posix
