#pragma once
// Who may read a file the tool creates.

namespace platform {

enum class FileAccess {
    OwnerOnly,  // its user alone: what may hold a backup or a password (POSIX 0600)
    Shared,     // every user may read it, only its user write it (POSIX 0644)
};

}  // namespace platform
