#pragma once
// The line break of the host's messages and text files: CR LF where paths take the Windows style,
// LF elsewhere.

#include "platform/path_rules.h"

namespace platform {

inline constexpr const char* kLineBreak = HostPathStyle() == PathStyle::Windows ? "\r\n" : "\n";

}  // namespace platform
