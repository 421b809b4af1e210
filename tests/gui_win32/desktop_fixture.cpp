#include "desktop_fixture.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>

#include <chrono>

#include "gui_win32/tform1.h"
#include "platform/main_thread_queue.h"
#include "platform/win32/handle.h"

namespace desktop_testing {
namespace {

struct BoxSearch {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM search) {
    auto& wanted = *reinterpret_cast<BoxSearch*>(search);
    wchar_t className[16] = L"";
    ::GetClassNameW(window, className, 16);
    if (std::wstring(className) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
    wchar_t title[256] = L"";
    ::GetWindowTextW(window, title, 256);
    if (wanted.title != title) return TRUE;
    wanted.found = window;
    return FALSE;
}

HWND OpenBox(const std::string& title) {
    BoxSearch search{platform::win32::Wide(title)};
    ::EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

bool PumpUntil(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        platform::ProcessMessages(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<std::string> OpenBoxText(const std::string& title) {
    HWND box = OpenBox(title);
    if (!box) return std::nullopt;
    // A message box holds its text in the static control of id 0xFFFF.
    return TextOf(::GetDlgItem(box, 0xFFFF));
}

std::string AnswerBox(int button, const std::string& title) {
    HWND box = nullptr;
    if (!PumpUntil([&] { return (box = OpenBox(title)) != nullptr; })) return "(no box)";
    const std::string text = TextOf(::GetDlgItem(box, 0xFFFF));
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    PumpUntil([&] { return !::IsWindow(box); });
    return text;
}

std::string TextOf(HWND window) {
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

DesktopFixture::~DesktopFixture() = default;

std::unique_ptr<gui_win32::TForm1> DesktopFixture::NewForm(const std::string& settings) {
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") + "\n" + settings);
    return std::make_unique<gui_win32::TForm1>(configPath);
}

}  // namespace desktop_testing
