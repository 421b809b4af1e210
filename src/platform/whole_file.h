#pragma once
// Whole files read at once, and written at once so that they are never left half-written.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_access.h"

namespace platform {

// What a read takes when its caller names no limit of its own.
inline constexpr std::size_t kWholeFileReadLimit = 64 * 1024 * 1024;

// Reads a whole plain file of at most sizeLimit bytes. A link at the name is followed only when the
// reader or root owns it, as no other user can have planted it; a link of another user's, what is
// not a plain file (a folder, a FIFO, a device) and a larger file are refused, and a FIFO is never
// waited on. Throws platform::Error (Operation::Read on path).
std::string ReadWholeFile(const std::string& path, std::size_t sizeLimit = kWholeFileReadLimit);

// The newest whole lines of a file that grows at its end, within its last sizeLimit bytes (the
// whole file when it is no larger), read and refused as ReadWholeFile does.
std::string ReadLastLines(const std::string& path, std::size_t sizeLimit);

// Replaces one of the tool's own files at once: written to a temporary file in the same folder,
// flushed, then renamed over the old one, so that a failure leaves the old content. A new file gets
// access, an old one keeps its own. A symbolic link under the name is refused, never written
// through. Throws platform::Error.
void WriteFileReplacing(const std::string& path, std::string_view content, FileAccess access = FileAccess::OwnerOnly);

// Updates a file that its administrator may have linked or handed to another owner: a link stays a
// link and the file it points to gets the content, keeping its owner, group and mode. Atomic as
// above where the real file's folder takes a new file and the owner can be kept; otherwise the file
// is rewritten in place. A new file is created with newFileAccess. Throws platform::Error.
void UpdateFileKeepingIdentity(const std::string& path, std::string_view content,
                               FileAccess newFileAccess = FileAccess::OwnerOnly);

}  // namespace platform
