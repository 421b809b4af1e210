#pragma once
// The settings window on Windows, a dialog of the program's resources. Its controls are the live
// settings: it implements the core's controls interface over them, owns the core, the backup
// manager, the schedule timer and the tray icon, and binds each control's notification to its
// handler. It starts hidden; the tray's "Configurar" shows it.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_core.h"
#include "app/settings/settings_controls.h"
#include "gui_win32/hack_hint_window.h"
#include "gui_win32/history_window.h"
#include "gui_win32/message_boxes.h"
#include "gui_win32/tray_icon.h"
#include "ibman/ib_manager.h"

namespace gui_win32 {

// The schedule's switch over the window's timer (Timer1, every 5 s).
class TimerSwitch : public app::ScheduleTimer {
public:
    void SetWindow(HWND window) { window_ = window; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }

private:
    HWND window_ = nullptr;
    bool enabled_ = false;
};

class TForm1 : public app::SettingsControls {
public:
    explicit TForm1(const std::string& configPath);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Window() const { return window_; }
    // A control by its resource id (tform1_ids.h).
    HWND Control(int id) const { return ::GetDlgItem(window_, id); }
    bool IsShown() const { return ::IsWindowVisible(window_) != FALSE; }

    ibman::TIbManager IbMan;
    TrayIcon CoolTrayIcon1;

    app::BackupCore& Core() { return core_; }
    TimerSwitch& Timer1() { return timer_; }
    // The window "Histórico" brought up; nothing before.
    HistoryWindow* History() const { return historyWindow_.get(); }
    // Where the destination picker gets its answer: the common file dialog, or a test's hand. Given
    // the folder it starts in; nothing when the user cancelled.
    std::function<std::optional<std::string>(const std::string& folder)> PickDestination;

    // The icon in the notification area; false when the system refused it for now (it is added
    // again when the taskbar comes back).
    bool ShowTrayIcon();

    // A tray menu item chosen (its IDM_ id), handled as every event.
    void MenuCommand(int id);

    // Handlers.
    void FormCreate();
    void ExecutarAgora1Click();
    void Configurar1Click();
    void Historico1Click();
    void Sair1Click();
    // The session asks to end (logoff, shutdown): with no run it may (true), and nothing changes
    // yet; a run in progress has its tool cancelled and is recorded as cancelled, and the session
    // waits for it (false) until the program has ended.
    bool QueryEndSession();
    // The session ends after all, and the program with it; or it was called off, and the program
    // goes on, its schedule and runs with it.
    void EndSession(bool ending);
    void ckCompClick();
    void SpeedButton2Click();
    void Button1Click();
    void Button2Click();
    void Timer1Timer();
    void SpeedButton1Click();
    void EdHoraExit(int id);
    // The tray's hint: the program's name and how the last backup went.
    void ShowLastResult();
    // The title says when the window holds edits that are not saved, which no run would use.
    void ShowWhetherSaved();

    // SettingsControls
    std::string Text(app::TextControl control) const override;
    void SetText(app::TextControl control, const std::string& text) override;
    bool Checked(app::CheckControl control) const override;
    void SetChecked(app::CheckControl control, bool checked) override;
    bool LogsVisible() const override;
    void SetLogsVisible(bool visible) override;
    void HideWindow() override { ::ShowWindow(window_, SW_HIDE); }

private:
    HWND CreateDialogWindow();
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK KeyFilter(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR form);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int notification);
    // Runs a handler as every event does: an error that leaves it goes to the error box, the title
    // tells whether the window is saved, and a "Sair" waiting for a run's end is carried out.
    void RunEvent(const std::function<void()>& handler);
    // Ends the program once no run is in progress; "Sair" during a run waits for its end.
    void QuitIfAsked();
    // The controls' places, sizes, fonts, glyphs and hints (tform1_layout.cpp).
    void LayOutControls();
    void FitText(int id, int maxWidth);
    void TellRunResult(const app::LastResult& result, bool scheduled);
    std::optional<std::string> PickWithFileDialog(const std::string& folder);

    // Made first, so that the boxes know their owner; its messages reach the handlers once the
    // window is whole (ready_).
    bool ready_ = false;
    HWND window_;
    HFONT font_ = nullptr;
    std::vector<HFONT> smallerFonts_;
    HWND hints_ = nullptr;  // the tooltips of SpeedButton1 and EdDestino
    BoxMessages messages_;
    HintIndicators indicators_;
    TimerSwitch timer_;
    app::UserInterface ui_;
    app::BackupCore core_;
    bool inTick_ = false;
    bool quitRequested_ = false;
    bool sessionEnding_ = false;
    bool closing_ = false;  // the window is going: no handler may reach the core any more
    const std::string configPath_;
    std::unique_ptr<HistoryWindow> historyWindow_;  // made at its first "Histórico"
};

}  // namespace gui_win32
