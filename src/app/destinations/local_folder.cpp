#include "app/destinations/local_folder.h"

#include "platform/files.h"
#include "platform/path_rules.h"

namespace app {

LocalFolder::LocalFolder(const std::string& item, WorkFolders& work)
    : folder_(platform::ExtractFileFolder(item)), name_(platform::ExtractNamePart(item)), work_(work) {}

void LocalFolder::Put(const std::string& file, const std::string& name) {
    std::string made = work_.PlaceFor(Where(name));
    platform::CopyToNewFile(file, made);
    platform::PublishFile(made, Where(name));
}

std::vector<std::string> LocalFolder::ListCopies() const {
    std::vector<std::string> names;
    for (const auto& entry : platform::ListFolder(folder_)) {
        if ((entry.attributes & (platform::kAttributeFolder | platform::kAttributeLink)) || !entry.ownedByUser)
            continue;
        names.push_back(entry.name);
    }
    return names;
}

// Listed as the user's own, but another user with a hand in the folder may have put something else
// under the name since.
bool LocalFolder::Remove(const std::string& name) { return platform::RemoveOwnFile(Where(name)); }

}  // namespace app
