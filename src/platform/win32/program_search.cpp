#include "platform/program_search.h"

namespace platform {

// Windows installations are found by their registry keys alone.
std::vector<std::string> InstallFolders(std::string_view) { return {}; }

}  // namespace platform
