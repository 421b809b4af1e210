#pragma once
// The step of DefaultSettingsFile that each system takes its own way: whether the settings beside
// the program are the user's to use.

#include <string>

namespace platform {

// True when file, in the program's folder, can only have been put there (or, when missing, will
// only be made there) by the user or the system, and the user may create it when it is missing.
bool SettingsBesideTheProgramUsable(const std::string& file, const std::string& programFolder);

}  // namespace platform
