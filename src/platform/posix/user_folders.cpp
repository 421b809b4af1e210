#include "platform/user_folders.h"

#include <unistd.h>

#include "platform/files.h"

namespace platform {

std::string UserConfigFolder() {
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::string home = EnvironmentValue("HOME");
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        if (home.empty() || home == "/") return {};
        config = home + "/.config";
    }
    return config + "/fabrano";
}

std::string DefaultSettingsFile(const std::string& name) {
    const std::string programFolder = ProgramFolder();
    const std::string beside = programFolder + name;
    if (PathExists(beside) || ::access(programFolder.c_str(), W_OK) == 0) return beside;
    const std::string config = UserConfigFolder();
    return config.empty() ? beside : config + "/" + name;
}

}  // namespace platform
