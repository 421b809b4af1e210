#pragma once
// The folders of the user's own that the tool keeps its files in.

#include <string>

namespace platform {

// The tool's per-user configuration folder, without a trailing separator: POSIX
// ${XDG_CONFIG_HOME:-$HOME/.config}/fabrano. Empty when the user has no home (HOME unset or "/"),
// so that nothing is ever made at the root of the file system.
std::string UserConfigFolder();

}  // namespace platform
