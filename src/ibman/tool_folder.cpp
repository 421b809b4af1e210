#include "ibman/tool_folder.h"

#include <vector>

#include "ibman/ibman_strings.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/program_search.h"
#include "platform/registry.h"

namespace ibman {
namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

std::string ReadText(const RegistryKey& key, const char* name) {
    auto value = key.Value(name);
    return value ? value->Text() : std::string();
}


// The registry's answer; nothing when no installation key exists.
std::optional<std::string> FolderFromRegistry(bool& clientFolder) {
    if (auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Firebird Project\\Firebird Server\\Instances", false)) {
        // An empty instance folder would make "bin" a folder below whichever one is current.
        const std::string instance = ReadText(*key, "DefaultInstance");
        return instance.empty() ? std::string() : instance + "bin";
    }
    for (const char* path : {"Software\\InterBase Corp\\InterBase\\CurrentVersion", "Software\\Borland\\InterBase\\CurrentVersion"})
        if (auto key = RegistryKey::Open(RegistryRoot::LocalMachine, path, false)) return ReadText(*key, "ServerDirectory");
    if (auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Yaffil", false)) {
        std::string root = ReadText(*key, "RootDirectory");
        if (platform::FileExists(root + platform::PathSeparatorText() + "bin" + platform::PathSeparatorText() + BackupToolName()))
            return ReadText(*key, "ServerDirectory");
        clientFolder = true;
        return root + platform::PathSeparatorText() + "client";
    }
    return std::nullopt;
}

// The places the platform knows of: the vendor's installation folders, then the search path.
std::string FolderFromSystem() {
    std::vector<std::string> folders = platform::InstallFolders("firebird");
    for (std::string& folder : platform::SearchPath()) folders.push_back(std::move(folder));
    for (const std::string& folder : folders)
        if (platform::FileExists(folder + platform::PathSeparatorText() + BackupToolName())) return folder;
    return {};
}

}  // namespace

const char* BackupToolName() {
    static const std::string name = platform::ExecutableName("gbak");
    return name.c_str();
}

std::string FindBackupToolFolder(bool& clientFolder) {
    clientFolder = false;
    std::string folder = FolderFromRegistry(clientFolder).value_or("");
    // A folder the registry gives only in part (an empty or relative one) is no place of a tool.
    if (!platform::IsAbsolutePath(folder)) {
        clientFolder = false;
        folder = FolderFromSystem();
    }
    if (folder.empty()) throw platform::Error(kNotInstalled);
    if (folder.size() > 1 && folder.back() == platform::PathSeparator()) folder.pop_back();
    return folder;
}

}  // namespace ibman
