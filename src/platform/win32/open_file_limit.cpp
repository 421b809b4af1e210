#include "platform/open_file_limit.h"

namespace platform {

// Windows sets no limit of its own on the handles a process holds open, and the tool opens its
// files as handles, never through the C library's numbered files, which have one.
std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted) { return wanted; }

}  // namespace platform
