#include "ibman/tool_folder.h"

#include "ibman/ibman_strings.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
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
    if (auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Firebird Project\\Firebird Server\\Instances", false))
        return ReadText(*key, "DefaultInstance") + "bin";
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

// The usual places of a POSIX installation: the vendor's folder, then the search path.
std::string FolderFromSystem() {
    if (platform::FileExists(std::string("/opt/firebird/bin/") + BackupToolName())) return "/opt/firebird/bin";
    std::string path = platform::EnvironmentValue("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string folder = path.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/' && platform::FileExists(folder + "/" + BackupToolName()))
            return folder;
        start = end + 1;
    }
    return {};
}

}  // namespace

const char* BackupToolName() {
#ifdef _WIN32
    return "gbak.exe";
#else
    return "gbak";
#endif
}

std::string FindBackupToolFolder(bool& clientFolder) {
    clientFolder = false;
    std::string folder = FolderFromRegistry(clientFolder).value_or("");
#ifndef _WIN32
    if (folder.empty()) folder = FolderFromSystem();
#endif
    if (folder.empty()) throw platform::Error(kNotInstalled);
    if (folder.size() > 1 && folder.back() == platform::PathSeparator()) folder.pop_back();
    return folder;
}

}  // namespace ibman
