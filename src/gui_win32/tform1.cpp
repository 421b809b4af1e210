#include "gui_win32/tform1.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "app/desktop/desktop_texts.h"
#include "app/desktop/destination_picker.h"
#include "app/history/last_result.h"
#include "app/run/backup_runner.h"
#include "app/schedule/schedule_times.h"
#include "gui_win32/message_pump.h"
#include "gui_win32/tfcopy_progress_ib.h"
#include "gui_win32/tform1_ids.h"
#include "gui_win32/window_looks.h"
#include "platform/error.h"
#include "platform/scope_exit.h"
#include "platform/win32/handle.h"

namespace gui_win32 {
namespace {

using platform::win32::Narrow;
using platform::win32::Wide;

constexpr UINT_PTR kTimer1 = 1;
constexpr UINT kTimerInterval = 5000;
// Sent to itself after an edit: a combo box's choice is in its text only after its notification.
constexpr UINT kShowWhetherSaved = WM_APP + 20;

struct EditOf {
    app::TextControl control;
    int id;
};
constexpr EditOf kEdits[] = {
    {app::TextControl::StartTime, IDC_EDHORA},           {app::TextControl::EndTime, IDC_EDHORA1},
    {app::TextControl::RepeatInterval, IDC_EDINTERVALO}, {app::TextControl::ServerFolder, IDC_EDBROK},
    {app::TextControl::DatabaseAlias, IDC_CBBD},         {app::TextControl::Destinations, IDC_EDDESTINO},
    {app::TextControl::CopiesToKeep, IDC_EDARMAZENAR}};

int IdOf(app::TextControl control) {
    for (const auto& edit : kEdits)
        if (edit.control == control) return edit.id;
    return 0;
}

bool IsTimeBox(int id) { return id == IDC_EDHORA || id == IDC_EDHORA1 || id == IDC_EDINTERVALO; }

std::string WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

int CheckIdOf(app::CheckControl control) {
    using app::CheckControl;
    switch (control) {
        case CheckControl::Compress: return IDC_CKCOMP;
        case CheckControl::CabinetFormat: return IDC_RBCAB;
        case CheckControl::IncludeServerFiles: return IDC_CKLOGS;
        case CheckControl::Verbose: return IDC_CKVERB;
        case CheckControl::Active: return IDC_CKACTV;
    }
    return 0;
}

// Centred on the primary display's work area, whenever it is shown.
void CentreOnScreen(HWND window) {
    RECT work{}, frame{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void TimerSwitch::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!window_) return;
    if (enabled)
        ::SetTimer(window_, kTimer1, kTimerInterval, nullptr);
    else
        ::KillTimer(window_, kTimer1);
}

TForm1::TForm1(const std::string& configPath)
    : window_(CreateDialogWindow()),
      messages_(window_),
      ui_{messages_, indicators_, timer_},
      core_(*this, ui_, IbMan, configPath),
      configPath_(configPath) {
    timer_.SetWindow(window_);
    AddDialogWindow(window_);
    LayOutControls();
    for (int id : {IDC_EDHORA, IDC_EDHORA1, IDC_EDINTERVALO, IDC_EDARMAZENAR})
        ::SetWindowSubclass(Control(id), &TForm1::KeyFilter, 0, reinterpret_cast<DWORD_PTR>(this));
    PickDestination = [this](const std::string& folder) { return PickWithFileDialog(folder); };
    IbMan.ProgressWindows = [this] {
        return std::make_unique<ProgressWindowOnScreen>(
            [this](std::unique_ptr<TFCopyProgressIB> window) { messages_.KeepUntilAnswered(std::move(window)); });
    };
    core_.SetResultListener(
        [this](const app::LastResult& result, bool scheduled) { TellRunResult(result, scheduled); });
    CoolTrayIcon1.OnCommand = [this](int command) { MenuCommand(command); };
    CoolTrayIcon1.OnQueryEndSession = [this] { return QueryEndSession(); };
    CoolTrayIcon1.OnEndSession = [this](bool ending) { EndSession(ending); };
    CoolTrayIcon1.OnClose = [this] { RunEvent([this] { Sair1Click(); }); };
    ready_ = true;
    FormCreate();
    ShowWhetherSaved();
    ShowLastResult();
}

HWND TForm1::CreateDialogWindow() {
    HWND window = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TFORM1), nullptr,
                                       &TForm1::DialogProcedure, reinterpret_cast<LPARAM>(this));
    if (!window) throw platform::Error("the settings window could not be created");
    return window;
}

// FormDestroy: the destination list and every component go with the core and the window. A worker
// that outlived its progress window is stopped first, while everything its end may touch exists.
TForm1::~TForm1() {
    closing_ = true;
    timer_.SetEnabled(false);
    IbMan.StopLeftoverWorker();
    RemoveDialogWindow(window_);
    ::SetWindowLongPtrW(window_, DWLP_USER, 0);
    ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
    for (HFONT font : smallerFonts_) ::DeleteObject(font);
}

void TForm1::FormCreate() { core_.LoadAtStart(); }

bool TForm1::ShowTrayIcon() { return CoolTrayIcon1.Show(ProgramIcon(true)); }

void TForm1::ExecutarAgora1Click() {
    // Saving or reloading in the middle of a run would change the names the run is using.
    const bool lock = !core_.Busy();
    if (lock) {
        ::EnableWindow(Control(IDC_BUTTON1), FALSE);
        ::EnableWindow(Control(IDC_BUTTON2), FALSE);
    }
    platform::ScopeExit unlock([this, lock] {
        messages_.DropKeptWindow();
        if (!lock) return;
        ::EnableWindow(Control(IDC_BUTTON1), TRUE);
        ::EnableWindow(Control(IDC_BUTTON2), TRUE);
    });
    if (IsShown() && core_.HasUnsavedEdits()) messages_.ShowMessage(app::kRunIgnoresEditsText);
    core_.RunBackup();
}

void TForm1::Configurar1Click() {
    if (core_.Busy()) {
        messages_.ShowMessage(app::kRunInProgressText);
        return;
    }
    timer_.SetEnabled(false);
    CentreOnScreen(window_);
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);
}

// Also during a run: the list only shows what finished runs left, and a run's end refreshes it.
void TForm1::Historico1Click() {
    if (!historyWindow_) historyWindow_ = std::make_unique<HistoryWindow>(configPath_);
    historyWindow_->Present();
}

void TForm1::Sair1Click() {
    quitRequested_ = true;
    QuitIfAsked();
}

bool TForm1::QueryEndSession() {
    // Another program or the user may still call the end off: nothing is given up before it comes.
    if (!core_.Busy()) return true;
    if (!sessionEnding_) {
        sessionEnding_ = true;
        quitRequested_ = true;
        core_.CancelRuns();
        // The run below this message records its cancel once its tool has gone; the session goes
        // on when the program has ended.
        ::ShutdownBlockReasonCreate(CoolTrayIcon1.Window(), Wide("Cancelando o backup em andamento...").c_str());
    }
    return false;
}

void TForm1::EndSession(bool ending) {
    if (ending) {
        quitRequested_ = true;
        core_.CancelRuns();
        QuitIfAsked();
        return;
    }
    if (!sessionEnding_) return;
    sessionEnding_ = false;
    quitRequested_ = false;
    core_.ResumeRuns();
    ::ShutdownBlockReasonDestroy(CoolTrayIcon1.Window());
}

void TForm1::QuitIfAsked() {
    if (!quitRequested_ || core_.Busy()) return;
    ::ShowWindow(window_, SW_HIDE);
    if (historyWindow_) ::ShowWindow(historyWindow_->Handle(), SW_HIDE);
    CoolTrayIcon1.Remove();
    if (sessionEnding_) ::ShutdownBlockReasonDestroy(CoolTrayIcon1.Window());
    ::PostQuitMessage(0);
}

void TForm1::ckCompClick() { SetLogsVisible(Checked(app::CheckControl::Compress)); }

void TForm1::SpeedButton2Click() {
    const std::string field = Text(app::TextControl::Destinations);
    if (auto chosen = PickDestination(app::PickerFolder(field)))
        SetText(app::TextControl::Destinations, app::AppendDestination(field, *chosen));
}

std::optional<std::string> TForm1::PickWithFileDialog(const std::string& folder) {
    std::vector<wchar_t> chosen(32768, L'\0');
    const std::wstring start = Wide(folder);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrInitialDir = start.c_str();
    // Choosing a name adds a destination; nothing is written now, so there is nothing to confirm.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
    return Narrow(chosen.data());
}

// What cannot work is said first, with the choice to save all the same (a folder on a share that is
// not connected now, a schedule meant to be fixed later).
void TForm1::Button1Click() {
    const auto problems = core_.ProblemsBeforeSaving();
    if (problems.empty()) {
        core_.SaveSettings();
        return;
    }
    std::string question;
    for (const auto& problem : problems) question += problem + "\n";
    AskQuestion(window_, question + "\n" + app::kSaveAnywayText, [this] {
        RunEvent([this] {
            if (core_.Busy())
                messages_.ShowMessage(app::kRunInProgressText);
            else
                core_.SaveSettings();
        });
    });
}

void TForm1::ShowWhetherSaved() {
    if (closing_) return;
    const std::string title =
        std::string(app::kSettingsWindowTitle) + (core_.HasUnsavedEdits() ? app::kUnsavedTitleText : "");
    if (WindowText(window_) != title) ::SetWindowTextW(window_, Wide(title).c_str());
}

void TForm1::Button2Click() { core_.DiscardChanges(); }

void TForm1::Timer1Timer() {
    // A tick never runs inside another: a run's wait keeps the messages moving.
    if (inTick_ || closing_) return;
    inTick_ = true;
    RunHandler(window_, [this] { core_.OnScheduleTick(); });
    messages_.DropKeptWindow();
    inTick_ = false;
    QuitIfAsked();
}

void TForm1::SpeedButton1Click() { core_.ResetLastBackup(); }

void TForm1::EdHoraExit(int id) {
    for (const auto& edit : kEdits)
        if (edit.id == id) core_.NormalizeTimeBox(edit.control);
}

void TForm1::ShowLastResult() {
    std::string hint = app::kTrayHintText;
    if (auto result = core_.LastRunResult()) hint += "\n" + app::LastResultHint(*result);
    CoolTrayIcon1.SetHint(hint);
}

// A failed scheduled run is also told in a notice beside the tray, which stays until it is clicked:
// a failure at night is still there in the morning, besides its box.
void TForm1::TellRunResult(const app::LastResult& result, bool scheduled) {
    ShowLastResult();
    if (historyWindow_ && ::IsWindowVisible(historyWindow_->Handle())) historyWindow_->Refresh();
    if (scheduled && !result.succeeded && !result.cancelled)
        CoolTrayIcon1.ShowNotice(app::kScheduledFailureTitle, app::LastResultHint(result));
}

void TForm1::RunEvent(const std::function<void()>& handler) {
    if (closing_) return;
    RunHandler(window_, handler);
    ShowWhetherSaved();
    QuitIfAsked();
}

void TForm1::MenuCommand(int id) {
    switch (id) {
        case IDM_EXECUTARAGORA1: RunEvent([this] { ExecutarAgora1Click(); }); break;
        case IDM_CONFIGURAR1: RunEvent([this] { Configurar1Click(); }); break;
        case IDM_HISTORICO1: RunEvent([this] { Historico1Click(); }); break;
        case IDM_SAIR1: RunEvent([this] { Sair1Click(); }); break;
        default: break;
    }
}

void TForm1::OnCommand(int id, int notification) {
    if (notification == BN_CLICKED) {
        switch (id) {
            case IDC_BUTTON1: RunEvent([this] { Button1Click(); }); return;
            case IDC_BUTTON2:
            case IDCANCEL:  // Escape and the window's close (Alt+F4) act as "Cancelar"
                if (::IsWindowEnabled(Control(IDC_BUTTON2))) RunEvent([this] { Button2Click(); });
                return;
            case IDC_BUTTON3: RunEvent([this] { ExecutarAgora1Click(); }); return;
            case IDC_SPEEDBUTTON1: RunEvent([this] { SpeedButton1Click(); }); return;
            case IDC_SPEEDBUTTON2: RunEvent([this] { SpeedButton2Click(); }); return;
            case IDC_CKCOMP: RunEvent([this] { ckCompClick(); }); return;
            default: break;
        }
    }
    if (notification == EN_KILLFOCUS && IsTimeBox(id)) {
        // Leaving the box for another control; a window that merely loses the activation is not left.
        HWND next = ::GetFocus();
        if (next && ::IsChild(window_, next)) RunEvent([this, id] { EdHoraExit(id); });
        return;
    }
    // Every edit may make the window differ from what is saved, or agree with it again.
    if (notification == EN_CHANGE || notification == BN_CLICKED || notification == CBN_EDITCHANGE ||
        notification == CBN_SELCHANGE)
        ::PostMessageW(window_, kShowWhetherSaved, 0, 0);
}

INT_PTR CALLBACK TForm1::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        return TRUE;
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, DWLP_USER));
    return form && form->ready_ ? form->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case WM_TIMER:
            if (wParam == kTimer1) Timer1Timer();
            return TRUE;
        case WM_CLOSE: OnCommand(IDCANCEL, BN_CLICKED); return TRUE;
        case kShowWhetherSaved: ShowWhetherSaved(); return TRUE;
        default: break;
    }
    (void)lParam;
    return FALSE;
}

LRESULT CALLBACK TForm1::KeyFilter(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR form) {
    if (message == WM_CHAR && wParam >= 32) {
        char key = wParam < 128 ? static_cast<char>(wParam) : '\x7f';
        if (::GetDlgCtrlID(box) == IDC_EDARMAZENAR)
            app::FilterCountKey(key);
        else
            app::FilterTimeKey(key);
        if (key == 0) return 0;  // discarded
    }
    (void)form;
    return ::DefSubclassProc(box, message, wParam, lParam);
}

std::string TForm1::Text(app::TextControl control) const { return WindowText(Control(IdOf(control))); }

void TForm1::SetText(app::TextControl control, const std::string& text) {
    ::SetWindowTextW(Control(IdOf(control)), Wide(text).c_str());
}

bool TForm1::Checked(app::CheckControl control) const {
    return ::SendMessageW(Control(CheckIdOf(control)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::SetChecked(app::CheckControl control, bool checked) {
    if (control == app::CheckControl::CabinetFormat) {
        ::CheckRadioButton(window_, IDC_RBZIP, IDC_RBCAB, checked ? IDC_RBCAB : IDC_RBZIP);
        return;
    }
    ::SendMessageW(Control(CheckIdOf(control)), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The style, not IsWindowVisible: the window itself is hidden most of the time.
bool TForm1::LogsVisible() const { return (::GetWindowLongW(Control(IDC_CKLOGS), GWL_STYLE) & WS_VISIBLE) != 0; }

void TForm1::SetLogsVisible(bool visible) { ::ShowWindow(Control(IDC_CKLOGS), visible ? SW_SHOWNA : SW_HIDE); }

}  // namespace gui_win32
