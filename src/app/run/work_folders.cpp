/*
 * Keeps one work folder for each target folder, made on first request and reused after that. It
 * also rewrites text so that paths into those folders read as the folders the user knows.
 */
#include "app/run/work_folders.h"

#include <set>

#include "platform/path_rules.h"

namespace app {

std::string WorkFolders::PlaceFor(const std::string& target) {
    std::string folder = platform::ExtractFileFolder(target);
    auto found = folders_.find(folder);
    if (found == folders_.end())
        found = folders_.emplace(folder, std::make_unique<platform::WorkFolder>(folder)).first;
    return found->second->Path() + platform::ExtractNamePart(target);
}

std::string WorkFolders::InUserTerms(std::string text) const {
    for (const auto& [folder, work] : folders_) {
        const std::string& path = work->Path();
        // Each match is replaced by the folder, and the search goes on past the replacement so the
        // replaced text is not scanned again.
        for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at + folder.size()))
            text.replace(at, path.size(), folder);
    }
    return text;
}

void RemoveAbandonedWork(const std::vector<std::string>& paths) {
    std::set<std::string> folders;
    for (const auto& path : paths)
        if (!path.empty()) folders.insert(platform::ExtractFileFolder(path));
    for (const auto& folder : folders) platform::WorkFolder::RemoveAbandoned(folder);
}

}  // namespace app
