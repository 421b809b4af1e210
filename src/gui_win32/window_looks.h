#pragma once
// What every window of the tray application looks like: its font and the program's icon.

#include <windows.h>

namespace gui_win32 {

// "MS Sans Serif" of this height in pixels (11: 8 points of a 96-dots display, the windows' font);
// the caller deletes it.
HFONT WindowFont(int height = 11);
// The program's icon at the system's small or large size, from the resources; shared, never freed.
HICON ProgramIcon(bool small);
// The program's icon in the window's title bar and task switcher.
void UseProgramIcon(HWND window);

}  // namespace gui_win32
