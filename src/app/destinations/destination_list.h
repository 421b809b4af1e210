#pragma once
// The destination list typed as one text: items separated by commas or blanks, an item with blanks
// written in double quotation marks (two marks inside stand for one).

#include <string>
#include <string_view>
#include <vector>

namespace app {

std::vector<std::string> SplitDestinations(std::string_view text);

// Throws platform::Error when the list cannot be used: an empty first item (the backup would land
// in whatever folder is current, and the pruning delete "_*.*" there), an item that is not a whole
// path from the root (the same), or one that names a folder but no file ("/srv/copias/": its
// backups would have no name of their own, and the pruning nothing to tell them by).
void CheckDestinationNames(const std::vector<std::string>& destinations);

}  // namespace app
