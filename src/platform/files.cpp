// What both backends' files and folders share.

#include "platform/files.h"

#include <algorithm>

#include "platform/text_compare.h"

namespace platform {

void SortByName(std::vector<FolderEntry>& entries) {
    // NTFS order: letters compared without case, so differently written stamps still sort by age.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (LessIgnoringCase(a.name, b.name)) return true;
        return !LessIgnoringCase(b.name, a.name) && a.name < b.name;
    });
}

}  // namespace platform
