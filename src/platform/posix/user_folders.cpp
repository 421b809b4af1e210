#include "platform/user_folders.h"

#include <unistd.h>

#include "platform/files.h"

namespace platform {

namespace {

// ${variable:-$HOME/underHome}/fabrano; empty without a home.
std::string XdgFolder(const char* variable, const char* underHome) {
    std::string base = EnvironmentValue(variable);
    if (base.empty()) {
        std::string home = EnvironmentValue("HOME");
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        if (home.empty() || home == "/") return {};
        base = home + underHome;
    }
    return base + "/fabrano";
}

}  // namespace

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }

std::string TemporaryFolder() {
    const std::string set = EnvironmentValue("TMPDIR");
    return set.empty() ? "/tmp" : set;
}

std::string DefaultSettingsFile(const std::string& name) {
    const std::string programFolder = ProgramFolder();
    const std::string beside = programFolder + name;
    if (PathExists(beside) || ::access(programFolder.c_str(), W_OK) == 0) return beside;
    const std::string config = UserConfigFolder();
    return config.empty() ? beside : config + "/" + name;
}

}  // namespace platform
