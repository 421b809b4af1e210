#pragma once
// The POSIX mode bits of a file access.

#include <sys/types.h>

#include "platform/file_access.h"

namespace platform::posix {

inline mode_t FileMode(FileAccess access) { return access == FileAccess::OwnerOnly ? 0600 : 0644; }

}  // namespace platform::posix
