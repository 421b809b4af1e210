/*
 * Puts one icon in the notification area and passes its menu choices, the session's end and close
 * requests to the owner's callbacks. A hidden top-level window, linked to this object through
 * GWLP_USERDATA and a replaced window procedure, receives the icon's callback message, the
 * registered "TaskbarCreated" message and the session messages; Procedure hands them to Handle.
 * Notify builds the add, delete and hint requests from the stored icon and hint, and shown_
 * records whether the last add succeeded, so SetHint, ShowNotice and Remove act only while the
 * icon is there.
 */
#include "gui_win32/tray_icon.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "gui_win32/tform1_ids.h"
#include "platform/win32/handle.h"

namespace gui_win32 {
namespace {

constexpr UINT kIconMessage = WM_APP + 10;
constexpr UINT kIconId = 1;

// UTF-16 cut to fit a fixed field with its final zero, never between the halves of a pair.
template <std::size_t N>
void CopyCut(wchar_t (&field)[N], const std::string& text) {
    std::wstring wide = platform::win32::Wide(text);
    if (wide.size() > N - 1) {
        std::size_t keep = N - 1;
        // A high surrogate as the last kept unit would lose its low half, so it goes too: with N =
        // 128, keep is 127, and if wide[126] is a high surrogate only 126 units stay.
        if (keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
        wide.resize(keep);
    }
    // The length plus one copies the final zero as well, and after the cut it is at most N.
    std::wmemcpy(field, wide.c_str(), wide.size() + 1);
}

void RegisterWindowClass() {
    // A function-local static, so the class is registered once per process, whatever number of
    // TrayIcon objects are made.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kTrayWindowClass;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

TrayIcon::TrayIcon() {
    RegisterWindowClass();
    // Top-level, never shown: a message-only window would not hear the session's end.
    window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"Ferramenta de Backup do Fabrano", WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    // Zero when registration fails; Handle tests for that so that a zero message is never taken
    // for the taskbar's return.
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");

    menu_ = ::CreatePopupMenu();
    ::AppendMenuW(menu_, MF_STRING, IDM_EXECUTARAGORA1, L"Executar Agora");
    ::AppendMenuW(menu_, MF_STRING, IDM_CONFIGURAR1, L"Configurar");
    ::AppendMenuW(menu_, MF_STRING, IDM_HISTORICO1, platform::win32::Wide("Histórico").c_str());
    ::AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu_, MF_STRING, IDM_SAIR1, L"Sair");
}

TrayIcon::~TrayIcon() {
    // The icon is deleted while its window still exists; the user data is then cleared, so any
    // message the window gets while being destroyed goes to DefWindowProc, not to this object.
    Remove();
    ::DestroyMenu(menu_);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
}

bool TrayIcon::Notify(DWORD action, UINT flags) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = icon_;
    CopyCut(data.szTip, hint_);
    return ::Shell_NotifyIconW(action, &data) != FALSE;
}

bool TrayIcon::Show(HICON icon) {
    icon_ = icon;
    // On refusal icon_ is still kept, so the TaskbarCreated message can add the icon later.
    shown_ = Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    return shown_;
}

void TrayIcon::Remove() {
    // The delete is sent only for an icon that was added; shown_ is cleared either way.
    if (shown_) Notify(NIM_DELETE, 0);
    shown_ = false;
}

void TrayIcon::SetHint(const std::string& hint) {
    hint_ = hint;
    if (shown_) Notify(NIM_MODIFY, NIF_TIP);
}

void TrayIcon::ShowNotice(const std::string& title, const std::string& text) {
    if (!shown_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_ERROR;
    CopyCut(data.szInfoTitle, title);
    CopyCut(data.szInfo, text);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::OpenMenu(POINT at) {
    // The menu closes when the user clicks elsewhere only if its owner is in front.
    ::SetForegroundWindow(window_);
    const UINT chosen =
        ::TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr);
    ::PostMessageW(window_, WM_NULL, 0, 0);
    // With TPM_RETURNCMD a zero means the menu was dismissed without a choice.
    if (chosen != 0 && OnCommand) OnCommand(static_cast<int>(chosen));
}

LRESULT CALLBACK TrayIcon::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* icon = reinterpret_cast<TrayIcon*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!icon) return ::DefWindowProcW(window, message, wParam, lParam);
    return icon->Handle(message, wParam, lParam);
}

LRESULT TrayIcon::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kIconMessage) {
        // A double click would choose the default item, and the menu has none.
        if (lParam == WM_RBUTTONUP || lParam == WM_CONTEXTMENU) {
            POINT at{};
            ::GetCursorPos(&at);
            OpenMenu(at);
        }
        return 0;
    }
    // Shown() is false until this succeeds, so the hint set meanwhile is in hint_ and goes out
    // with the add.
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // Explorer started again, or for the first time after this program: the icon is added anew.
        if (icon_) Show(icon_);
        return 0;
    }
    switch (message) {
        // With no handler set, the session is allowed to end.
        case WM_QUERYENDSESSION: return !OnQueryEndSession || OnQueryEndSession() ? TRUE : FALSE;
        case WM_ENDSESSION:
            if (OnEndSession) OnEndSession(wParam != FALSE);
            return 0;
        case WM_CLOSE:
            if (OnClose) OnClose();
            return 0;
        default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace gui_win32
