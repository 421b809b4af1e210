/*
 * Gives the Windows desktop tests their shared helpers. PumpUntil keeps messages moving in 20 ms
 * slices of platform::ProcessMessages until a condition holds or the deadline passes. FindBox
 * walks this process's top-level dialog-class windows for a matching title and text. AnswerBox
 * builds on both: it waits for a visible box, reads its text, posts the button and waits for the
 * box to go. The fixture sets up the common controls when built and closes boxes left open when
 * destroyed, and NewForm writes the config before building the settings window on it.
 */
#include "desktop_fixture.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>

#include <chrono>

#include "gui_win32/message_boxes.h"
#include "gui_win32/tform1.h"
#include "platform/main_thread_queue.h"
#include "platform/win32/handle.h"

namespace desktop_testing {

bool PumpUntil(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        // Past the deadline the condition is asked once more, so a condition met during the last
        // pump still counts as success.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        platform::ProcessMessages(std::chrono::milliseconds(20));
    }
    return true;
}

// A message box holds its text in the static control of id 0xFFFF, on Windows and under Wine alike.
std::string BoxText(HWND box) { return TextOf(::GetDlgItem(box, 0xFFFF)); }

HWND FindBox(const std::string& title, const std::optional<std::string>& text) {
    struct Search {
        const std::string& title;
        const std::optional<std::string>& text;
        HWND found = nullptr;
    } search{title, text};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            wchar_t className[16] = L"";
            ::GetClassNameW(window, className, 16);
            // #32770 is the dialog class message boxes use; a window of another process never
            // matches, whatever its title.
            if (process != ::GetCurrentProcessId() || std::wstring(className) != L"#32770") return TRUE;
            if (TextOf(window) != search.title || (search.text && BoxText(window) != *search.text)) return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string AnswerBox(int button, const std::string& title) {
    HWND box = nullptr;
    if (!PumpUntil([&] { return (box = FindBox(title)) != nullptr && ::IsWindowVisible(box); })) return "(no box)";
    const std::string text = BoxText(box);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    PumpUntil([&] { return !::IsWindow(box); });
    return text;
}

std::string TextOf(HWND window) {
    // The length plus one leaves room for the terminating null; the string is then cut to the
    // count GetWindowTextW actually copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return platform::win32::Narrow(text);
}

RECT PlaceOf(HWND control) {
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

DesktopFixture::DesktopFixture() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
}

// A box a test left open goes with it.
DesktopFixture::~DesktopFixture() { gui_win32::CloseOpenBoxes(); }

std::unique_ptr<gui_win32::TForm1> DesktopFixture::NewForm(const std::string& settings) {
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") + "\n" + settings);
    return std::make_unique<gui_win32::TForm1>(configPath);
}

}  // namespace desktop_testing
