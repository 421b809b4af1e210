#pragma once
// Which of a destination's old copies the pruning deletes: a plain function of the names found
// there, so that every case can be tried on a table.

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Of a folder's names in any order, the dated copies to delete so that keep of them (at least one)
// remain, the oldest first: the run's own result, newest, always stays and counts, and of the others
// the newest stay. Copies are ordered by stamp, then by archive number, both as numbers: "-10" comes
// after "-9", a plain copy before the archives of its minute. Names that are no dated copy of
// destinationName never go. Copies stamped after latestStamp (a clock that was once set ahead)
// neither count nor go: they would otherwise take the places of the real newest backups for good.
std::vector<std::string> DatedCopiesToDelete(const std::vector<std::string>& names, std::string_view destinationName,
                                             int keep, std::string_view newest, std::string_view latestStamp);

}  // namespace app
