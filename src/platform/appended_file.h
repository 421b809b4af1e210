#pragma once
// A file of lines that only grows at its end, a whole line at a time or nothing, so that a reader
// never finds half a line among whole ones; kept to a size by dropping its oldest lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends line (which ends with a line break) to the file at path, making the file (readable by the
// user only) and its folders (private) when missing. A link under the name is refused, never
// written through. When the file is then larger than sizeLimit it is replaced, at once, by its
// newest whole lines up to half the limit. Appenders in other processes wait for each other, so no
// line is lost to a replacement. Throws platform::Error naming the file; a write that failed or was
// cut short (a full disk, a file size limit) is undone first, leaving the file as it was.
void AppendLine(const std::string& path, std::string_view line, std::size_t sizeLimit);

}  // namespace platform
