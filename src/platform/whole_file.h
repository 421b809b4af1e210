#pragma once
// Whole files read at once, and written at once so that they are never left half-written.

#include <string>
#include <string_view>

#include "platform/file_access.h"

namespace platform {

// Reads a whole file, through a link; throws platform::Error naming it when it cannot.
std::string ReadWholeFile(const std::string& path);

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
