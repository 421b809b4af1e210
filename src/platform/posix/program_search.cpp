/*
 * On POSIX the single install folder is /opt/<vendor>/bin.
 */
#include "platform/program_search.h"

namespace platform {

std::vector<std::string> InstallFolders(std::string_view vendor) { return {"/opt/" + std::string(vendor) + "/bin"}; }

}  // namespace platform
