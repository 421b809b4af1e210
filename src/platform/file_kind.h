#pragma once
// What stands at a path, looked at without following a link there and without waiting on a pipe
// or touching a device: a plain file, a folder, a link or something else, and whether this process
// can read it.

#include <cstdint>
#include <string>

namespace platform {

enum class FileKind {
    Missing,    // nothing under that name
    PlainFile,
    Folder,
    Link,       // a symbolic link, whatever it points at (or fails to)
    Other,      // a pipe, socket or device, or a name that cannot even be looked at (readError says why)
};

struct FileKindInfo {
    FileKind kind = FileKind::Missing;
    // A plain file that opens for reading; a folder that opens for listing and can be searched, so
    // that what it lists can be looked at too.
    bool readable = false;
    std::string readError;        // the system's reason when it does not
    std::uint32_t permissions = 0;  // read, write, run, set-id and sticky bits in the Unix layout
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // since 1970, UTC
};

// Never throws. A plain file or folder is opened to learn whether it can be read, and what was
// opened is what is described, so a name that changes hands meanwhile is not mistaken for a file.
FileKindInfo FileKindAt(const std::string& path);

}  // namespace platform
