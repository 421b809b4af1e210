#include "gui_win32_test_support.h"

#include "gui_win32/message_boxes.h"
#include "platform/win32/handle.h"

namespace gui_win32_testing {

// A message box holds its text in the static control of id 0xFFFF, on Windows and under Wine alike.
std::string BoxText(HWND box) { return TextOf(::GetDlgItem(box, 0xFFFF)); }

HWND FindBox(const std::string& title, const std::string& text) {
    struct Search {
        std::string title;
        std::string text;
        HWND found = nullptr;
    } search{title, text};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            wchar_t className[16] = L"";
            ::GetClassNameW(window, className, 16);
            if (process != ::GetCurrentProcessId() || std::wstring(className) != L"#32770") return TRUE;
            if (TextOf(window) != search.title || BoxText(window) != search.text) return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void DesktopTest::TearDown() { gui_win32::CloseOpenBoxes(); }

}  // namespace gui_win32_testing
