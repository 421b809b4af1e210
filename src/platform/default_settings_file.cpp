/*
 * Chooses the settings file beside the program when SettingsBesideTheProgramUsable allows it,
 * otherwise in the user's configuration folder, or beside the program still when that folder is
 * unknown.
 */
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/settings_beside_program.h"
#include "platform/user_folders.h"

namespace platform {

std::string DefaultSettingsFile(const std::string& name) {
    const std::string programFolder = ProgramFolder();
    const std::string beside = programFolder + name;
    if (SettingsBesideTheProgramUsable(beside, programFolder)) return beside;
    const std::string config = UserConfigFolder();
    return config.empty() ? beside : config + PathSeparatorText() + name;
}

}  // namespace platform
