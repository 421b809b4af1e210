#pragma once
// A run's private folder inside a destination folder, where files are made before they get their
// final names. It is locked while its run lives, so that a later run can tell a folder left by a
// killed run from one still in use, and remove only the former.

#include <memory>
#include <string>

namespace platform {

class WorkFolder {
public:
    // Creates a new folder, readable by the user only, with an unpredictable name in folder;
    // throws platform::Error when it cannot.
    explicit WorkFolder(const std::string& folder);
    // Removes the folder with everything the run left in it.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder's path, ending with its separator.
    const std::string& Path() const { return path_; }

    // Removes the work folders in folder that no living run holds, with what is in them; the
    // number removed. Only folders of the user's with the work folders' names are touched.
    static int RemoveAbandoned(const std::string& folder);

    class Impl;

private:
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
