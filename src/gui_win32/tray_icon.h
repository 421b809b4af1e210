#pragma once
// The icon in the notification area, its hint, its notices and its menu ("Executar Agora",
// "Configurar", "Histórico", "Sair"), on a hidden top-level window of its own, which also hears the
// end of the session and a request to close the program (an uninstaller's WM_CLOSE).

#include <windows.h>

#include <functional>
#include <string>

namespace gui_win32 {

// The class of the icon's window, by which an installer finds the running program.
inline constexpr wchar_t kTrayWindowClass[] = L"FabranoTrayWindow";

class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // A menu item was chosen (its IDM_ id, tform1_ids.h).
    std::function<void(int command)> OnCommand;
    // The session asks to end: true lets it, false holds it while the program finishes.
    std::function<bool()> OnQueryEndSession;
    // Whether the session ends after all, or was called off.
    std::function<void(bool ending)> OnEndSession;
    // Someone asked the program to close.
    std::function<void()> OnClose;

    // Adds the icon; false when the notification area refused it (it is not there yet at logon):
    // the icon is added once the taskbar says it is there.
    bool Show(HICON icon);
    bool Shown() const { return shown_; }
    void Remove();
    // The hint is cut where the notification area would cut it, never inside a character.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }
    // A notice beside the icon, with the error icon; it stays until it is clicked or closed.
    void ShowNotice(const std::string& title, const std::string& text);

    HWND Window() const { return window_; }
    HMENU Menu() const { return menu_; }
    // Opens the menu at the point; returns once it has closed (the chosen item's OnCommand ran).
    void OpenMenu(POINT at);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool Notify(DWORD action, UINT flags);

    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HICON icon_ = nullptr;
    UINT taskbarCreated_ = 0;
    bool shown_ = false;
    std::string hint_;
};

}  // namespace gui_win32
