/*
 * Maps each target to a place in a work folder in its own folder, and removes work left in the
 * folders of given paths.
 */
#include "app/work_folders.h"

#include <set>

#include "platform/path_rules.h"

namespace app {

std::string WorkFolders::PlaceFor(const std::string& target) {
    std::string folder = platform::ExtractFileFolder(target);
    auto& work = folders_[folder];
    // One work folder per distinct folder, created on first use and reused for later targets
    // there.
    if (!work) work = std::make_unique<platform::WorkFolder>(folder);
    return work->Path() + platform::ExtractNamePart(target);
}

void RemoveAbandonedWork(const std::vector<std::string>& paths) {
    std::set<std::string> folders;
    for (const auto& path : paths)
        if (!path.empty()) folders.insert(platform::ExtractFileFolder(path));
    for (const auto& folder : folders) platform::WorkFolder::RemoveAbandoned(folder);
}

}  // namespace app
