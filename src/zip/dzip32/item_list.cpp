#include "zip/dzip32/item_list.h"


#include "platform/files.h"
#include "platform/path_rules.h"

namespace compression {
namespace {

bool HasWildcard(const std::string& mask) { return mask.find_first_of("*?") != std::string::npos; }

class Expansion {
public:
    Expansion(const ItemRules& rules, ArchiveItems& items) : rules_(rules), items_(items) {}

    // Files of folder matching mask; with recursion also in every folder below.
    void Match(const std::string& folder, const std::string& mask, bool wildcard) {
        for (const platform::FolderEntry& entry : platform::ListFolder(folder.empty() ? "." : folder, mask)) {
            bool hidden = (entry.attributes & platform::kAttributeHidden) != 0;
            if (wildcard && hidden && !rules_.includeHidden) continue;
            std::string path = folder + entry.name;
            if (!entry.IsFolder()) {
                AddFile(path, entry.size);
            } else if (!wildcard) {
                AddFolder(path);
                if (rules_.recurse) Match(path + platform::PathSeparator(), "*", true);
            }
        }
        if (!rules_.recurse || !wildcard) return;
        for (const platform::FolderEntry& entry : platform::ListFolder(folder.empty() ? "." : folder)) {
            if (!entry.IsFolder()) continue;
            if ((entry.attributes & platform::kAttributeHidden) != 0 && !rules_.includeHidden) continue;
            std::string path = folder + entry.name;
            AddFolder(path);
            Match(path + platform::PathSeparator(), mask, true);
        }
    }

    bool Added() const { return added_; }

private:
    void AddFile(const std::string& path, std::uint64_t size) {
        Put({path, rules_.noDirectoryNames ? platform::ExtractNamePart(path) : EntryNameOf(path), size});
    }

    void AddFolder(const std::string& path) {
        if (rules_.noDirectoryEntries || rules_.noDirectoryNames) return;
        std::string name = EntryNameOf(path);
        if (!name.empty()) Put({"", name + "/", 0});
    }

    void Put(ArchiveItem item) {
        added_ = true;
        items_.Put(std::move(item));
    }

    const ItemRules& rules_;
    ArchiveItems& items_;
    bool added_ = false;
};

}  // namespace

void ArchiveItems::Put(ArchiveItem item) {
    auto [position, isNew] = positions_.try_emplace(item.entryName, items_.size());
    if (isNew) items_.push_back(std::move(item));
    else items_[position->second] = std::move(item);
}

std::vector<std::string> SplitItemList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (pos < list.size()) {
        if (isBlank(list[pos])) {
            ++pos;
            continue;
        }
        std::size_t end;
        if (list[pos] == '"') {
            // A path with blanks travels in double quotes; an unclosed quote runs to the end.
            end = list.find('"', pos + 1);
            items.push_back(list.substr(pos + 1, (end == std::string::npos ? list.size() : end) - pos - 1));
            pos = end == std::string::npos ? list.size() : end + 1;
            continue;
        }
        end = pos;
        while (end < list.size() && !isBlank(list[end])) ++end;
        items.push_back(list.substr(pos, end - pos));
        pos = end;
    }
    return items;
}

bool ExpandItem(const std::string& item, const ItemRules& rules, ArchiveItems& items) {
    std::string folder = platform::ExtractFileFolder(item);
    std::string mask = platform::ExtractNamePart(item);
    if (mask.empty()) {  // "folder/" names the folder itself
        std::string path = item.substr(0, item.size() - 1);
        folder = platform::ExtractFileFolder(path);
        mask = platform::ExtractNamePart(path);
    }
    Expansion expansion(rules, items);
    expansion.Match(folder, mask, HasWildcard(mask));
    return expansion.Added();
}

std::string EntryNameOf(const std::string& path) {
    std::vector<std::string> steps;
    std::string step;
    auto finish = [&] {
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        step.clear();
    };
    std::string_view rest = path;
    // A drive ("C:") is part of the root, not a folder below it.
    if (platform::HostPathStyle() == platform::PathStyle::Windows && rest.size() >= 2 && rest[1] == ':')
        rest.remove_prefix(2);
    for (char c : rest) {
        if (c == '/' || c == platform::PathSeparator()) finish();
        else step += c;
    }
    finish();
    std::string name;
    for (const std::string& s : steps) name += (name.empty() ? "" : "/") + s;
    return name;
}

}  // namespace compression
