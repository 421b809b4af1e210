#pragma once
// The progress window of a backup with "Verbose": the tool's lines, newest at the top, and one
// button that cancels the tool while it runs and reads "OK" once it has ended.
//
// It is modal to no other window, so that the tray's menu answers while it is up. Escape and the
// button cancel; Return and Space never do (no default button, the list holds the focus), so keys
// typed for another window cannot stop a backup. A failed run's window outlives the run's modal
// call: its lines stay in view until the box that tells the failure has been answered.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "ibman/progress_window.h"

namespace gui_win32 {

// The controls' ids, for GetDlgItem.
inline constexpr int kLProcesoId = 1001;
inline constexpr int kLMessagesId = 1002;
inline constexpr int kBCancelId = IDCANCEL;  // so that Escape presses it

// The window itself; its button and close box act on the run's state while it has one.
class TFCopyProgressIB {
public:
    explicit TFCopyProgressIB(ibman::ProgressWindow& state);
    ~TFCopyProgressIB();
    TFCopyProgressIB(const TFCopyProgressIB&) = delete;
    TFCopyProgressIB& operator=(const TFCopyProgressIB&) = delete;

    HWND Handle() const { return window_; }
    bool Visible() const { return window_ && ::IsWindowVisible(window_); }

    HWND LProceso = nullptr;
    HWND LMessages = nullptr;
    HWND BCancel = nullptr;

    // The run is over: from now on the window only shows its lines, and its button and close box
    // just close it.
    void Detach();
    // Called when the user closes the window once the run allows it.
    std::function<void()> OnClosed;
    // Queued behind what the window has to handle: OnIdle runs once, OnPostedClose at each posted
    // close. Both are dropped with Detach, so a kept window never calls into a run that is gone.
    std::function<void()> OnIdle;
    std::function<void()> OnPostedClose;
    void PostIdle();
    void PostClose();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ButtonPressed();
    void CloseRequested();

    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    ibman::ProgressWindow* state_;
};

// The progress window as the backup manager drives it.
class ProgressWindowOnScreen : public ibman::ProgressWindow {
public:
    // Takes the window of a run that failed, to keep it on the screen a while; without one the
    // window goes with this object like after a success.
    using FailedWindowKeeper = std::function<void(std::unique_ptr<TFCopyProgressIB> window)>;

    explicit ProgressWindowOnScreen(FailedWindowKeeper keeper = {});
    ~ProgressWindowOnScreen() override;

    TFCopyProgressIB& Window() { return *window_; }

    void SetCaption(const std::string& text) override;
    void SetLabelText(const std::string& text) override;
    void SetButtonText(const std::string& text) override;
    std::string ButtonText() const override;
    void InsertLine(const std::string& line) override;
    void ShowMessage(const std::string& text) override;
    void ShowModal(std::function<void()> onIdle) override;
    void Close() override;
    void PostClose() override;

private:
    void EndModalLoop();

    std::unique_ptr<TFCopyProgressIB> window_;
    FailedWindowKeeper keeper_;
    bool* modalEnded_ = nullptr;
};

}  // namespace gui_win32
