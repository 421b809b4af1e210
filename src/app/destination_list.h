#pragma once
// The destination list typed as one text: items separated by commas or blanks, an item with blanks
// written in double quotation marks (two marks inside stand for one).

#include <string>
#include <string_view>
#include <vector>

namespace app {

std::vector<std::string> SplitDestinations(std::string_view text);

// Throws platform::Error naming the first item that names a folder but no file ("/srv/copias/"):
// its backups would have no name of their own, and the pruning nothing to tell them by.
void CheckDestinationNames(const std::vector<std::string>& destinations);

}  // namespace app
