#pragma once
// Paths as items of the zip library's list. The library cuts the list at blanks (space, tab, line
// breaks), a double quote opens an item that runs to the next double quote, and "*" or "?" in an
// item's name part are wildcards. An item made here always comes back from that cut as the path.

#include <string>

namespace compression {

// One file by its exact path: in double quotes when it holds a blank. Throws platform::Error when
// the list cannot carry it (empty, a double quote together with a blank or at its start, or a
// wildcard in its name).
std::string ZipFileItem(const std::string& path);

// A folder and a mask of names in it ("LOGS/*.*"): the same, with wildcards allowed in the name.
std::string ZipMaskItem(const std::string& path);

// Why ZipFileItem or ZipMaskItem refuses the path, in the user's words ("não pode ir para a lista
// do compactador: ..."); empty when the list can carry it.
std::string ZipFileItemRefusal(const std::string& path);
std::string ZipMaskItemRefusal(const std::string& path);

}  // namespace compression
