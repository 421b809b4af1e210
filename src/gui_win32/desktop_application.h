#pragma once
// The tray application on Windows: one per settings file, its window hidden, its icon shown, until
// "Sair" or the end of the session.

#include <string>

namespace gui_win32 {

int RunDesktopApplication(const std::string& configPath);

}  // namespace gui_win32
