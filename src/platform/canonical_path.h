#pragma once
// One name for one file, however a command line reached it.

#include <string>

namespace platform {

// The path absolute, with every link and "." or ".." step resolved. A file not there yet keeps
// its name after its resolved folder; where the folder is not there either, the path is only made
// absolute.
std::string CanonicalPath(const std::string& path);

}  // namespace platform
