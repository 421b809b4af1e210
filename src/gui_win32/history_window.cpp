/*
 * Lists the runs recorded in the history file read by way of the settings path, last entries first
 * and at most 100 of them, in a report list with a Fechar button. Refresh rereads the file and
 * rebuilds the rows together with tips_, one text per row. tips_ feeds the hover tips and the
 * single line drawn when there are no runs or the file can't be read. Present refreshes the list,
 * fits the columns while the window is hidden, and then shows and focuses it; closing only hides
 * the window. Procedure ties the window to its object through GWLP_USERDATA from WM_NCCREATE to
 * WM_NCDESTROY.
 */
#include "gui_win32/history_window.h"

#include <commctrl.h>

#include <algorithm>
#include <bit>
#include <tuple>

#include "app/history/run_history.h"
#include "app/settings/conversions.h"
#include "gui_win32/message_pump.h"
#include "gui_win32/window_looks.h"
#include "platform/win32/handle.h"

namespace gui_win32 {
namespace {

using platform::win32::Wide;

constexpr wchar_t kClassName[] = L"FabranoHistoryWindow";
// A long history is for --status --json and the file itself; the window shows the recent runs.
constexpr std::size_t kRunsShown = 100;
constexpr const char* kNoRunsText = "Nenhum backup registrado ainda.";
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

enum Column { StartColumn, OutcomeColumn, SizeColumn, DrillColumn, NameColumn, ColumnCount };
constexpr const char* kHeaders[ColumnCount] = {"Início", "Resultado", "Tamanho", "Teste de restauração",
                                               "Arquivo / causa"};

const char* OutcomeLabel(app::RunOutcome outcome) {
    switch (outcome) {
        case app::RunOutcome::Ok: return "OK";
        case app::RunOutcome::Failed: return "Falhou";
        case app::RunOutcome::Cancelled: return "Cancelado";
    }
    return "";
}

const char* DrillLabel(app::DrillOutcome drill) {
    switch (drill) {
        case app::DrillOutcome::Passed: return "Passou";
        case app::DrillOutcome::Failed: return "Falhou";
        // A run without a restore test gets an empty cell in that column.
        case app::DrillOutcome::None: break;
    }
    return "";
}

// "1.234.567": thousands marked with a dot, as Brazilians write them.
std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Dots are inserted from the right, so the positions still to come don't shift: "1234567" gets
    // a dot at 4, then one at 1.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ".");
    return digits;
}

void RegisterWindowClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

// Sets the text of one column of an existing row. The wide copy only needs to live until
// SendMessageW returns, because the list keeps its own copy of the text.
void SetCell(HWND list, int row, int column, const std::string& text) {
    std::wstring wide = Wide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Inserts the row with its first cell and then fills the other columns, because a row must exist
// before LVM_SETITEMTEXTW can reach its sub-items.
void AddRow(HWND list, int row, const std::string (&cells)[ColumnCount]) {
    std::wstring first = Wide(cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = first.data();
    ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (int column = 1; column < ColumnCount; ++column) SetCell(list, row, column, cells[column]);
}

int TextWidth(HWND list, const std::string& text) {
    const std::wstring wide = Wide(text);
    return static_cast<int>(::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    // power is the index of the highest set bit divided by 10, and it picks the unit. 1023 has bit
    // 9 and stays in bytes as "1.023 bytes"; 1536 has bit 10 and is shown in kB.
    const int power = bytes ? (63 - std::countl_zero(bytes)) / 10 : 0;
    if (power == 0) return Grouped(bytes) + " bytes";
    // One decimal, rounded half up on the exact quotient.
    const std::uint64_t unit = std::uint64_t{1} << (10 * power);
    std::uint64_t whole = bytes / unit;
    // bytes % unit is below 2^60, so ten times it still fits in 64 bits.
    const std::uint64_t rest = bytes % unit * 10;
    std::uint64_t tenths = rest / unit;
    if (rest % unit * 2 >= unit) ++tenths;
    // Rounding may reach a whole unit. 2047 bytes give 1 whole, 9 tenths and a remainder over
    // half, so the 10 tenths become "2,0 kB".
    if (tenths == 10) {
        ++whole;
        tenths = 0;
    }
    return Grouped(whole) + "," + std::to_string(tenths) + " " + kUnits[power - 1];
}

// The CreateWindowExW call fills window_ through WM_NCCREATE, so its result isn't kept. The
// columns start 100 wide until Present fits them, and the font goes to both controls without a
// redraw because nothing is shown yet.
HistoryWindow::HistoryWindow(std::string configPath) : configPath_(std::move(configPath)), font_(WindowFont()) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    RegisterWindowClass(Procedure);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    ::CreateWindowExW(0, kClassName, Wide("Histórico de backups").c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 640, 360, nullptr, nullptr, instance, this);
    UseProgramIcon(window_);

    RunList = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, 0, 0, 0,
        0, window_, reinterpret_cast<HMENU>(kRunListId), instance, nullptr);
    ::SendMessageW(RunList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP,
                   LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    for (int column = 0; column < ColumnCount; ++column) {
        std::wstring header = Wide(kHeaders[column]);
        LVCOLUMNW format{};
        format.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        format.fmt = column == SizeColumn ? LVCFMT_RIGHT : LVCFMT_LEFT;
        format.cx = 100;
        format.pszText = header.data();
        ::SendMessageW(RunList, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
    }
    CloseButton = ::CreateWindowExW(0, L"BUTTON", L"Fechar", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                                    kButtonWidth, kButtonHeight, window_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCloseButtonId)), instance, nullptr);
    for (HWND control : {RunList, CloseButton})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    AddDialogWindow(window_);
    Layout();
    Refresh();
}

// Destroying the window first means no control still uses the font when it is deleted.
HistoryWindow::~HistoryWindow() {
    if (window_) ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
}

void HistoryWindow::Refresh() {
    // The file is read afresh on every call, so the list shows runs recorded since the window was
    // last brought up.
    const app::HistoryFile history = app::ReadHistoryFile(configPath_);
    const auto& runs = history.runs;
    ::SendMessageW(RunList, LVM_DELETEALLITEMS, 0, 0);
    tips_.clear();
    noRuns_ = runs.empty();
    // Rows go from the last entry backward and stop after 100: with 250 runs, entries 250 down to
    // 151 are shown, with the last one at the top.
    const std::size_t oldest = runs.size() > kRunsShown ? runs.size() - kRunsShown : 0;
    int row = 0;
    for (std::size_t i = runs.size(); i > oldest; --i, ++row) {
        const app::HistoryRun& run = runs[i - 1];
        // The last column shows the cause only for a run that did not end OK and has a cause
        // recorded. The tip shows any cause, and otherwise the result's name.
        const bool failed = run.outcome != app::RunOutcome::Ok && !run.cause.empty();
        const std::string cells[ColumnCount] = {app::ShortDateTimeText(run.startedAt), OutcomeLabel(run.outcome),
                                                run.resultName.empty() ? "" : SizeText(run.resultSize),
                                                DrillLabel(run.drill), failed ? run.cause : run.resultName};
        AddRow(RunList, row, cells);
        // The last column may be cut short on a narrow window; the whole text is one hover away.
        tips_.push_back(Wide(run.cause.empty() ? run.resultName : run.cause));
    }
    if (noRuns_) {
        // A history that cannot be read is told as such, never as one without runs.
        const std::string cells[ColumnCount] = {history.readError.empty() ? kNoRunsText : history.readError};
        AddRow(RunList, 0, cells);
        tips_.push_back(Wide(cells[0]));
    }
}

void HistoryWindow::Present() {
    Refresh();
    // Sizing happens only while the window is hidden, so a window already on screen is refreshed
    // without moving or resizing under the user.
    if (!::IsWindowVisible(window_)) FitToColumns();
    ::ShowWindow(window_, ::IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SetFocus(RunList);
}

void HistoryWindow::Layout() {
    RECT client{};
    ::GetClientRect(window_, &client);
    // The button sits at the bottom right, and the list takes the rest less the margins; negative
    // sizes on a tiny client area are clamped to 0.
    const int buttonTop = client.bottom - kMargin - kButtonHeight;
    ::MoveWindow(RunList, kMargin, kMargin, std::max(0, static_cast<int>(client.right) - 2 * kMargin),
                 std::max(0, buttonTop - 2 * kMargin), TRUE);
    ::MoveWindow(CloseButton, client.right - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight, TRUE);
}

void HistoryWindow::FitToColumns() {
    int columns = 0;
    for (int column = 0; column < ColumnCount; ++column) {
        // Each column is at least its header's width plus 16. When runs are listed, LVSCW_AUTOSIZE
        // measures the widest cell, and the larger of the two widths wins.
        int widest = TextWidth(RunList, kHeaders[column]) + 16;
        // The one line that says why nothing is listed spans the row; it widens no column.
        if (!noRuns_) {
            ::SendMessageW(RunList, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
            widest = std::max(
                widest, static_cast<int>(::SendMessageW(RunList, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)));
        }
        ::SendMessageW(RunList, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), widest);
        columns += widest;
    }
    // AdjustWindowRectEx on an empty rectangle gives the width that the frame adds.
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    // The list's frame, margins and a vertical scroll bar's room beside the columns themselves.
    const int wanted = columns + 2 * kMargin + ::GetSystemMetrics(SM_CXVSCROLL) + 8 + (frame.right - frame.left);
    RECT bounds{};
    ::GetWindowRect(window_, &bounds);
    // Never narrower than the user left it: a later run's longer name widens it, nothing shrinks it.
    int width = std::max({wanted, 640, sized_ ? static_cast<int>(bounds.right - bounds.left) : 0});
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The width is capped at nine tenths of the work area: on a work area 1366 wide it is at most
    // 1229, which is below 640 only on areas narrower than 712.
    width = std::min<int>(width, (area.right - area.left) * 9 / 10);
    const int height = sized_ ? bounds.bottom - bounds.top : 360;
    // The first fitting centers the window on the work area at a height of 360; later fittings
    // keep its place and height and change only the width.
    if (sized_) {
        ::SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                       area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    sized_ = true;
}

LRESULT CALLBACK HistoryWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<HistoryWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<HistoryWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_NCDESTROY is a window's last message, so unregistering and unlinking here leaves nothing
    // to reach a window that is gone.
    if (message == WM_NCDESTROY) {
        RemoveDialogWindow(window);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (self) self->window_ = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT HistoryWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // "Fechar", or Escape: the window hides and is read again when next brought up.
            if (LOWORD(wParam) == kCloseButtonId) ::ShowWindow(window_, SW_HIDE);
            return 0;
        case WM_CLOSE: ::ShowWindow(window_, SW_HIDE); return 0;
        // WM_SIZE arrives while the window itself is being created, before the list exists, hence
        // the check.
        case WM_SIZE:
            if (RunList) Layout();
            return 0;
        case WM_ACTIVATE:
            // Whenever the window becomes active, the focus goes to the list, so the arrow keys
            // move through the runs at once.
            if (LOWORD(wParam) != WA_INACTIVE && RunList) ::SetFocus(RunList);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {320, 200};
            return 0;
        }
        case WM_NOTIFY: {
            auto* notice = reinterpret_cast<NMHDR*>(lParam);
            if (notice->hwndFrom == RunList) return OnListNotice(*notice);
            break;
        }
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT HistoryWindow::OnListNotice(NMHDR& notice) {
    switch (notice.code) {
        case LVN_ITEMCHANGING: {
            // The line that says why nothing is listed is no run to pick.
            const auto& change = reinterpret_cast<NMLISTVIEW&>(notice);
            // Returning TRUE forbids the change, so the single explanatory line can never be
            // selected.
            return noRuns_ && (change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) ? TRUE : FALSE;
        }
        case LVN_GETINFOTIPW: {
            auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(notice);
            if (tip.iItem >= 0 && static_cast<std::size_t>(tip.iItem) < tips_.size() && tip.cchTextMax > 0) {
                const std::wstring& text = tips_[static_cast<std::size_t>(tip.iItem)];
                // The copy is cut to fit the buffer with its terminator: with a cchTextMax of 80,
                // a 200-character cause gives its first 79 characters.
                const std::size_t length = std::min(text.size(), static_cast<std::size_t>(tip.cchTextMax - 1));
                std::copy_n(text.begin(), length, tip.pszText);
                tip.pszText[length] = L'\0';
            }
            return 0;
        }
        case NM_CUSTOMDRAW: {
            auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(notice);
            if (!noRuns_) return CDRF_DODEFAULT;
            if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
            if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw.nmcd.dwItemSpec == 0) {
                // The one line spans every column.
                RECT row{};
                // LVM_GETITEMRECT reads from left which part of the item to measure; LVIR_BOUNDS
                // asks for the whole row across all columns.
                row.left = LVIR_BOUNDS;
                ::SendMessageW(RunList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
                ::FillRect(draw.nmcd.hdc, &row, ::GetSysColorBrush(COLOR_WINDOW));
                row.left += 6;
                ::SetTextColor(draw.nmcd.hdc, ::GetSysColor(COLOR_WINDOWTEXT));
                ::SetBkMode(draw.nmcd.hdc, TRANSPARENT);
                // Refresh always adds one tip for the explanatory row when noRuns_ is set, so
                // front() exists here.
                const std::wstring& text = tips_.front();
                ::DrawTextW(draw.nmcd.hdc, text.c_str(), static_cast<int>(text.size()), &row,
                            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
                // Skipping the default drawing keeps the list from painting its empty cells over
                // this text.
                return CDRF_SKIPDEFAULT;
            }
            return CDRF_DODEFAULT;
        }
    }
    return 0;
}

}  // namespace gui_win32
