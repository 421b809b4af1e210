#pragma once
// The tool's own dated copies in a destination folder, and which of them the pruning deletes. A
// dated copy's name is the destination's name with "_", the run's 12-digit stamp and the
// destination's extension, or, for an archive, the stamp, "-", its number from 1 to 10 and ".ZIP"
// or ".CAB". Nothing else in a folder is ever taken for one.

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Whether name is a dated copy of the destination whose name part (no folder) is destinationName.
bool IsDatedCopy(std::string_view name, std::string_view destinationName);

// Of a folder's names in name order (the oldest stamps first), the dated copies to delete so that
// keep of them remain, the oldest first. The run's own result, newest, always stays and counts.
std::vector<std::string> DatedCopiesToDelete(const std::vector<std::string>& names, std::string_view destinationName,
                                             int keep, std::string_view newest);

}  // namespace app
