#pragma once
// The tool's own dated copies in a destination folder, and which of them the pruning deletes. A
// dated copy's name is the destination's name with "_", the run's stamp (a real date and time as
// "yyyymmddhhnn") and the destination's extension, or, for an archive, the stamp, "-", its number
// from 1 to 10 and ".ZIP" or ".CAB". Nothing else in a folder is ever taken for one.

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Whether name is a dated copy of the destination whose name part (no folder) is destinationName.
bool IsDatedCopy(std::string_view name, std::string_view destinationName);

// Of a folder's names in name order (the oldest stamps first), the dated copies to delete so that
// keep of them remain, the oldest first. The run's own result, newest, always stays and counts.
// Copies stamped after latestStamp (a clock that was once set ahead) neither count nor go: they
// would otherwise take the places of the real newest backups for good.
std::vector<std::string> DatedCopiesToDelete(const std::vector<std::string>& names, std::string_view destinationName,
                                             int keep, std::string_view newest, std::string_view latestStamp);

}  // namespace app
