#include "zip/dzip32/item_list.h"

#include "platform/file_kind.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/wildcard.h"

namespace compression {
namespace {

std::string ListingPath(const std::string& folder) { return folder.empty() ? "." : folder; }

std::string UnreadableReason(const platform::FileKindInfo& found) { return "não pode ser lido: " + found.readError; }

class Expansion {
public:
    Expansion(const ItemRules& rules, ArchiveItems& items, std::vector<LeftOutFile>& leftOut)
        : rules_(rules), items_(items), leftOut_(leftOut) {}

    // The one entry of that exact name: a file, or a folder with its tree when recursing.
    void TakeNamed(const std::string& path) {
        platform::FileKindInfo found = platform::FileKindAt(path);
        if (found.kind != platform::FileKind::Folder) return TakeFile(path, found);
        AddFolder(path, found);
        if (rules_.recurse) EnterFolder(path, found, "*");
    }

    // The item's own folder part, followed as the system follows it: one that is there but cannot
    // be listed or searched is left out with the reason rather than taken for an empty folder.
    void MatchInItemFolder(const std::string& folder, const std::string& mask) {
        platform::FileKindInfo found = platform::FileKindAt(folder.empty() ? "." : folder + ".");
        if (found.kind == platform::FileKind::Missing) return;
        std::string named = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : ListingPath(folder);
        if (!found.readable) return LeaveOut(named, UnreadableReason(found));
        MatchWildcard(folder, mask);
    }

    // Files of folder matching mask; with recursion also in every real folder below.
    void MatchWildcard(const std::string& folder, const std::string& mask) {
        for (const platform::FolderEntry& entry : platform::ListFolder(ListingPath(folder), mask)) {
            if (PassedOver(entry)) continue;
            std::string path = folder + entry.name;
            platform::FileKindInfo found = platform::FileKindAt(path);
            if (found.kind != platform::FileKind::Folder) TakeFile(path, found);
        }
        if (!rules_.recurse) return;
        for (const platform::FolderEntry& entry : platform::ListFolder(ListingPath(folder))) {
            // A name the listing could not look at may be a folder holding matches.
            if ((!entry.IsFolder() && entry.examined) || PassedOver(entry)) continue;
            std::string path = folder + entry.name;
            platform::FileKindInfo found = platform::FileKindAt(path);
            if (found.kind == platform::FileKind::Folder) {
                AddFolder(path, found);
                EnterFolder(path, found, mask);
            } else if (!platform::MatchesMask(entry.name, mask) && found.kind != platform::FileKind::PlainFile) {
                TakeFile(path, found);  // a link to a folder or a name not looked at; a match was met above
            }
        }
    }

    bool Matched() const { return matched_; }

private:
    bool PassedOver(const platform::FolderEntry& entry) const {
        return (entry.attributes & platform::kAttributeHidden) != 0 && !rules_.includeHidden;
    }

    void EnterFolder(const std::string& path, const platform::FileKindInfo& found, const std::string& mask) {
        if (!found.readable) return LeaveOut(path, UnreadableReason(found));
        MatchWildcard(path + platform::PathSeparator(), mask);
    }

    void TakeFile(const std::string& path, const platform::FileKindInfo& found) {
        switch (found.kind) {
            case platform::FileKind::Missing:  // gone since the listing
            case platform::FileKind::Folder:
                return;
            case platform::FileKind::Link:
                return LeaveOut(path, "link simbólico");
            case platform::FileKind::Other:
                return LeaveOut(path, found.readError.empty() ? "não é um arquivo comum" : UnreadableReason(found));
            case platform::FileKind::PlainFile:
                if (!found.readable) return LeaveOut(path, UnreadableReason(found));
                Put({path, rules_.noDirectoryNames ? platform::ExtractNamePart(path) : EntryNameOf(path), found.size,
                     found.permissions, found.modifiedSeconds});
                return;
        }
    }

    void AddFolder(const std::string& path, const platform::FileKindInfo& found) {
        if (rules_.noDirectoryEntries || rules_.noDirectoryNames) return;
        std::string name = EntryNameOf(path);
        if (!name.empty()) Put({"", name + "/", 0, found.permissions, found.modifiedSeconds});
    }

    void Put(ArchiveItem item) {
        matched_ = true;
        items_.Put(std::move(item));
    }

    void LeaveOut(const std::string& path, std::string reason) {
        matched_ = true;
        leftOut_.push_back({path, std::move(reason)});
    }

    const ItemRules& rules_;
    ArchiveItems& items_;
    std::vector<LeftOutFile>& leftOut_;
    bool matched_ = false;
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

bool ExpandItem(const std::string& item, const ItemRules& rules, ArchiveItems& items,
                std::vector<LeftOutFile>& leftOut) {
    std::string folder = platform::ExtractFileFolder(item);
    std::string mask = platform::ExtractNamePart(item);
    if (mask.empty()) {  // "folder/" names the folder itself
        std::string path = item.substr(0, item.size() - 1);
        folder = platform::ExtractFileFolder(path);
        mask = platform::ExtractNamePart(path);
    }
    // Links in the folder part are the caller's own path and are followed as the system does;
    // only what the item names or finds is held to plain files and real folders.
    Expansion expansion(rules, items, leftOut);
    if (platform::HasWildcards(mask)) expansion.MatchInItemFolder(folder, mask);
    else expansion.TakeNamed(folder + mask);
    return expansion.Matched();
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
