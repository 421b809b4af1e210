#pragma once
// Turns the blank-separated item list into the files and folder entries of the archive.
// Windows wildcard meaning in an item's name part; with recursion a wildcard item is matched in
// its folder and every folder below, and a folder named without a wildcard brings its whole tree.
// Wildcards pass over hidden names unless asked not to; a name given in full is always taken.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace compression {

struct ItemRules {
    bool recurse = false;
    bool noDirectoryNames = false;    // bare names instead of the folders below the root
    bool noDirectoryEntries = false;  // no entries of their own for folders
    bool includeHidden = false;
};

struct ArchiveItem {
    std::string path;       // on disk; empty for a folder entry
    std::string entryName;  // in the archive, "/" separated, a folder entry ending in "/"
    std::uint64_t size = 0;
};

// The archive's items in the order found; an entry name met again is taken by the newer item.
class ArchiveItems {
public:
    void Put(ArchiveItem item);
    const std::vector<ArchiveItem>& All() const { return items_; }

private:
    std::vector<ArchiveItem> items_;
    std::unordered_map<std::string, std::size_t> positions_;
};

// Items separated by blanks; an item in double quotes may hold blanks.
std::vector<std::string> SplitItemList(const std::string& list);

// Adds what the item names; false when it matched nothing.
bool ExpandItem(const std::string& item, const ItemRules& rules, ArchiveItems& items);

// A path as an entry name: folders below the root, without "." and ".." steps.
std::string EntryNameOf(const std::string& path);

}  // namespace compression
