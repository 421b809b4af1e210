#include "platform/user_folders.h"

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

}  // namespace platform
