#pragma once
// The tray application: the settings window hidden behind an icon in the notification area.

#include <string>

namespace gui {

// Runs until "Sair"; gives the program's exit code.
int RunDesktopApplication(int& argc, char** argv, const std::string& configPath);

}  // namespace gui
