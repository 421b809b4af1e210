/*
 * Keeps scratch copies of files in a unique folder made beside the archive. Each Take copies one
 * file into a new numbered subfolder and records both paths; the destructor removes the copies
 * first, then the subfolders, then the folder itself.
 */
#include "app/archives/server_file_snapshot.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/scratch_copy.h"

namespace app {

// The archive's folder plus a fixed prefix goes to CreateUniqueFolder, which makes the name
// unique.
ServerFileSnapshot::ServerFileSnapshot(const std::string& archiveName)
    : folder_(platform::CreateUniqueFolder(platform::ExtractFileFolder(archiveName) + ".fabrano-server-files-")) {}

ServerFileSnapshot::~ServerFileSnapshot() {
    for (const auto& copy : copies_) platform::RemoveFile(copy);
    for (const auto& subfolder : subfolders_) platform::RemoveFolder(subfolder);
    platform::RemoveFolder(folder_);
}

std::string ServerFileSnapshot::Take(const std::string& path) {
    // A folder of its own per file keeps the bare name, which is the entry's name in the cabinet.
    std::string subfolder = folder_ + platform::PathSeparator() + std::to_string(subfolders_.size());
    if (!platform::CreateFolder(subfolder)) throw platform::Error("Não foi possível criar " + subfolder);
    // Recorded before the copy, so the destructor still removes it when the copy throws.
    subfolders_.push_back(subfolder);
    std::string copy = subfolder + platform::PathSeparator() + platform::ExtractNamePart(path);
    platform::CopyScratchFile(path, copy);
    copies_.push_back(copy);
    return copy;
}

}  // namespace app
