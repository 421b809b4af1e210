#pragma once
// The destination list typed as one text: items separated by commas or blanks, an item with blanks
// written in double quotation marks (two marks inside stand for one).

#include <string>
#include <string_view>
#include <vector>

namespace app {

std::vector<std::string> SplitDestinations(std::string_view text);

}  // namespace app
