// Reads another program's windows as a user sees them, for the scripts that drive the Windows tray
// application under Wine:
//   window_probe.exe "<title>"   each control of the visible top-level window with that title, one
//                                line each: its id, class, check state and text; exit 1 when none.
//   window_probe.exe --tooltip   the text of each tooltip on the screen now (the tray icon's hint);
//                                exit 1 when none is shown.
//   window_probe.exe --menu      exit 0 when a pop-up menu is open, and its items, one per line, where
//                                the system lets another process read them; exit 1 when none is open.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Print(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    std::printf("%s\n", narrow.c_str());
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = L"";
    ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
    wchar_t className[64] = L"";
    ::GetClassNameW(control, className, 64);
    DWORD_PTR checked = 0;
    ::SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &checked);
    const bool visible = (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    Print(std::to_wstring(::GetDlgCtrlID(control)) + L"|" + className + L"|" + (checked == BST_CHECKED ? L"x" : L"") +
          (visible ? L"" : L"hidden") + L"|" + TextOf(control));
    return TRUE;
}

// The pop-up menu on the screen: a visible top-level window of the menus' class.
BOOL CALLBACK FindOpenMenu(HWND window, LPARAM found) {
    wchar_t className[16] = L"";
    ::GetClassNameW(window, className, 16);
    if (std::wstring(className) != L"#32768" || !::IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

BOOL CALLBACK PrintShownTooltip(HWND window, LPARAM shown) {
    wchar_t className[32] = L"";
    ::GetClassNameW(window, className, 32);
    if (std::wstring(className) != L"tooltips_class32" || !::IsWindowVisible(window)) return TRUE;
    Print(TextOf(window));
    *reinterpret_cast<bool*>(shown) = true;
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    if (std::wstring(argv[1]) == L"--menu") {
        HWND popup = nullptr;
        ::EnumWindows(FindOpenMenu, reinterpret_cast<LPARAM>(&popup));
        if (!popup) return 1;
        auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
        const int count = ::GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            wchar_t text[128] = L"";
            ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
            Print(text[0] ? text : L"-");
        }
        return 0;  // open; under Wine another process's menu cannot be read, only seen
    }
    if (std::wstring(argv[1]) == L"--tooltip") {
        bool shown = false;
        ::EnumWindows(PrintShownTooltip, reinterpret_cast<LPARAM>(&shown));
        return shown ? 0 : 1;
    }
    HWND window = ::FindWindowW(nullptr, argv[1]);
    if (!window || !::IsWindowVisible(window)) return 1;
    ::EnumChildWindows(window, PrintControl, 0);
    return 0;
}
