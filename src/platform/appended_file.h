#pragma once
// A file of lines that only grows at its end, one whole line per write, so that a reader never sees
// half a line; kept to a size by dropping its oldest lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends line (which ends with a line break) to the file at path with one write, making the file
// (readable by the user only) and its folders (private) when missing. A link under the name is
// refused, never written through. When the file is then larger than sizeLimit it is replaced, at
// once, by its newest whole lines up to half the limit. Throws platform::Error naming the file.
void AppendLine(const std::string& path, std::string_view line, std::size_t sizeLimit);

}  // namespace platform
