#pragma once
// Where programs are found: a program's file name on this system, the folders of the search path,
// and the folders a vendor installs its programs in when no registry key says where.

#include <string>
#include <string_view>
#include <vector>

#include "platform/path_rules.h"

namespace platform {

// The file name of the program called baseName: "gbak.exe" on Windows, "gbak" elsewhere.
std::string ExecutableName(std::string_view baseName, PathStyle style = HostPathStyle());

// A search path's folders in order ("a:b" on POSIX, "a;b" on Windows). Empty and relative entries
// are left out, so that what is found never depends on the working folder.
std::vector<std::string> SplitSearchPath(std::string_view list, PathStyle style = HostPathStyle());

// The process's search path (PATH), split as above.
std::vector<std::string> SearchPath();

// The folders a vendor's programs are installed in by convention, to be looked at after the
// registry's keys: POSIX /opt/<vendor>/bin. Windows has none: its installations are found by
// their registry keys alone.
std::vector<std::string> InstallFolders(std::string_view vendor);

}  // namespace platform
