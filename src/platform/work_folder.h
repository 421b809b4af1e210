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

    // A path to the folder, ending with its separator, that stays on this folder even when someone
    // renames it or puts something else under its name; good for the programs the run starts too.
    const std::string& Path() const { return path_; }

    // Removes the work folders in folder that no living run holds, with what is in them. Only
    // private folders of the user's with the work folders' names are touched.
    static void RemoveAbandoned(const std::string& folder);

    class Impl;

private:
    std::string name_;  // the folder's name in its destination folder
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
