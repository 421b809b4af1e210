/*
 * Gives every window the same look: a font made fresh on each call, and the program's icon loaded
 * at both system icon sizes and set on a window.
 */
#include "gui_win32/window_looks.h"

#include <initializer_list>

#include "gui_win32/tform1_ids.h"

namespace gui_win32 {

HFONT WindowFont(int height) {
    // A negative height asks for the glyph height in pixels rather than the cell height, so 11
    // gives characters 11 pixels tall.
    return ::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

HICON ProgramIcon(bool small) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                           ::GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON),
                                           ::GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON), LR_SHARED));
}

void UseProgramIcon(HWND window) {
    // A size whose load fails is skipped, leaving that icon of the window as it was.
    for (const bool small : {false, true})
        if (HICON icon = ProgramIcon(small))
            ::SendMessageW(window, WM_SETICON, small ? ICON_SMALL : ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

}  // namespace gui_win32
