#pragma once
// "Histórico de backups": the latest runs of the run history, newest first, one line each (start,
// result, size, restore drill, and the result's name or the failure's cause). It only shows: the
// list cannot be edited, and it is read again each time the window is brought up; it writes nothing.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gui_win32 {

// The controls' ids, for GetDlgItem.
inline constexpr int kRunListId = 1101;
inline constexpr int kCloseButtonId = IDCANCEL;  // so that Escape closes the window

// "12,3 MB": a size as the list shows it, in 1024 steps, with the Brazilian number signs.
std::string SizeText(std::uint64_t bytes);

class HistoryWindow {
public:
    // The runs of the settings in configPath; the window stays hidden until Present.
    explicit HistoryWindow(std::string configPath);
    ~HistoryWindow();
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    HWND Handle() const { return window_; }
    HWND RunList = nullptr;
    HWND CloseButton = nullptr;

    // Reads the history again and lists its newest runs.
    void Refresh();
    // Refreshed, in front and active, also when it was open or minimised.
    void Present();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnListNotice(NMHDR& notice);
    void Layout();
    // Wide enough for the list's columns, within the screen; centred the first time.
    void FitToColumns();

    std::string configPath_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<std::wstring> tips_;  // each row's whole name or cause
    bool noRuns_ = false;             // the one row says why there is nothing to list
    bool sized_ = false;
};

}  // namespace gui_win32
