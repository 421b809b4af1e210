#pragma once
// The run's work folders, one in each folder it writes to, made when first needed and removed with
// everything in them when the run ends. Files are made there and then get their final names.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/work_folder.h"

namespace app {

class WorkFolders {
public:
    // A new file's path in the work folder of the folder that target lies in, under target's own
    // name. Throws platform::Error when that work folder cannot be made.
    std::string PlaceFor(const std::string& target);
    // The text with every path into a work folder written as the path the file gets, one the user
    // can open: what the run and its tools say speaks of the final names.
    std::string InUserTerms(std::string text) const;

private:
    std::map<std::string, std::unique_ptr<platform::WorkFolder>> folders_;
};

// Removes what killed runs left in the folder of each of these paths.
void RemoveAbandonedWork(const std::vector<std::string>& paths);

}  // namespace app
