#pragma once
// Whole files read at once, and replaced at once so that they are never half-written.

#include <string>
#include <string_view>

namespace platform {

// Reads a whole file; throws platform::Error when it cannot.
std::string ReadWholeFile(const std::string& path);

// Replaces a file's content at once: written to a temporary file in the same folder, flushed, then
// renamed over the old one. mode applies to a file that did not exist. Throws platform::Error.
void WriteFileReplacing(const std::string& path, std::string_view content, unsigned mode = 0644);

}  // namespace platform
