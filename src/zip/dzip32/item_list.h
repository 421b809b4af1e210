#pragma once
// Turns the blank-separated item list into the files and folder entries of the archive.
// Windows wildcard meaning in an item's name part; with recursion a wildcard item is matched in
// its folder and every folder below, and a folder named without a wildcard brings its whole tree.
// Wildcards pass over hidden names unless asked not to; a name given in full is always taken, and
// it is that one name, letter case included where the file system tells case apart.
// Only plain files that can be read and real folders are taken: a link is neither followed nor
// packed, and a pipe, socket or device is never opened. Each file so left out is noted with why,
// and so is each folder met that cannot be listed or searched.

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
    std::uint32_t permissions = 0;  // Unix layout, as found
    std::int64_t modifiedSeconds = 0;
};

struct LeftOutFile {
    std::string path;
    std::string reason;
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

// Adds what the item names and notes what it had to leave out; false when it matched nothing,
// neither taken nor left out.
bool ExpandItem(const std::string& item, const ItemRules& rules, ArchiveItems& items,
                std::vector<LeftOutFile>& leftOut);

// A path as an entry name: folders below the root, without "." and ".." steps.
std::string EntryNameOf(const std::string& path);

}  // namespace compression
