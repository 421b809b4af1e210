/*
 * Shows a topmost box of text that never takes the activation and lets clicks through, and it can
 * add a progress meter to the right of the text. HintIndicators measures the text in the box's
 * font, asks app::StartingRect for a place on the work area and calls ShowAt, which passes that
 * place through app::IndicatorBounds with the virtual desktop. Procedure finds the object through
 * GWLP_USERDATA, which is stored at WM_NCCREATE and cleared at WM_NCDESTROY, and it paints the
 * text and a raised edge. ShowMeter may follow to add the meter; SetMeterPercent and RemoveMeter
 * act only while the meter exists.
 */
#include "gui_win32/hack_hint_window.h"

#include <commctrl.h>

#include "platform/win32/handle.h"

namespace gui_win32 {
namespace {

constexpr wchar_t kClassName[] = L"THackHintWindow";
constexpr COLORREF kBackground = RGB(255, 255, 128);
constexpr int kTextInset = 2;
constexpr int kMeterWidth = 150;
constexpr int kMeterHeight = 16;
constexpr COLORREF kMeterUsed = RGB(0, 0, 128);
constexpr UINT kStyle = WS_POPUP | WS_BORDER;
// Layered and transparent besides: WM_NCHITTEST's HTTRANSPARENT passes a click on only to windows
// of the same thread, and the window below is usually another program's.
constexpr UINT kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT;

// The static's initializer runs on the first call only, so the class is registered once per
// process. Later calls do nothing, whatever procedure they pass.
void RegisterWindowClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // The box comes and goes over other windows: the system keeps what lies below.
        windowClass.style = CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = ::CreateSolidBrush(kBackground);  // the class's for the program's life
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

// The font the system gives hints and status text.
HFONT HintFont() {
    // Copies the status-bar font from the system's non-client metrics into a new font that the
    // caller must delete. If the query fails it returns null, and drawing then falls back to
    // DEFAULT_GUI_FONT.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return ::CreateFontIndirectW(&metrics.lfStatusFont);
    return nullptr;
}

// Holds the progress control's own procedure, saved when ShowMeter replaces it, so that
// MeterProcedure can hand on every message except hit testing.
WNDPROC meterProcedure = nullptr;

// The meter lets the mouse through like the box around it.
LRESULT CALLBACK MeterProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    return ::CallWindowProcW(meterProcedure, window, message, wParam, lParam);
}

}  // namespace

app::ScreenRect WorkArea() {
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {area.left, area.top, area.right, area.bottom};
}

// The virtual desktop's origin is negative when a display lies left of or above the primary one: a
// left of -1920 with a width of 3840 gives a right edge of 1920.
app::ScreenRect VirtualDesktop() {
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN), top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// Passing this as the creation parameter lets Procedure store the object at WM_NCCREATE. The zero
// size and the lack of WS_VISIBLE keep the box unseen until ShowAt.
THackHintWindow::THackHintWindow() : font_(HintFont()) {
    RegisterWindowClass(Procedure);
    window_ = ::CreateWindowExW(kExStyle, kClassName, L"", kStyle, 0, 0, 0, 0, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), this);
    ::SetLayeredWindowAttributes(window_, 0, 255, LWA_ALPHA);  // wholly opaque
}

THackHintWindow::~THackHintWindow() {
    if (window_) ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
}

// Redrawing the frame as well as the client area makes the new text and the raised edge appear at
// once, even when the box was already shown somewhere else.
void THackHintWindow::ShowAt(app::ScreenRect rect, const std::string& text) {
    text_ = platform::win32::Wide(text);
    const app::ScreenRect bounds = app::IndicatorBounds(rect, VirtualDesktop());
    ::SetWindowPos(window_, HWND_TOPMOST, bounds.left, bounds.top, bounds.Width(), bounds.Height(),
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

std::string THackHintWindow::Text() const { return platform::win32::Narrow(text_); }

// Measures one unwrapped line in the same font Paint uses, and puts the DC's old font back before
// releasing it. If no DC is obtained, the size returned is 0 by 0.
SIZE THackHintWindow::TextExtent(const std::string& text) const {
    SIZE size{};
    const std::wstring wide = platform::win32::Wide(text);
    if (HDC dc = ::GetDC(window_)) {
        const HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(window_, dc);
    }
    return size;
}

void THackHintWindow::SetText(const std::string& text) {
    text_ = platform::win32::Wide(text);
    ::InvalidateRect(window_, nullptr, TRUE);
}

// The box's rectangle is read before anything changes. With a text 120 wide, the meter sits at x
// 125 to 275, and the box becomes 280 wide and starts 285 left of the old right edge.
void THackHintWindow::ShowMeter(const std::string& text) {
    RECT bounds{};
    ::GetWindowRect(window_, &bounds);
    SetText(text);
    const int textWidth = TextExtent(text).cx;
    // The meter is created, subclassed and given its 0 to 100 range and its colors only once;
    // later calls only move it and resize the box.
    if (!meter_) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&controls);
        meter_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 0, window_,
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
        meterProcedure = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(meter_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MeterProcedure)));
        ::SendMessageW(meter_, PBM_SETRANGE32, 0, 100);
        ::SendMessageW(meter_, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(::GetSysColor(COLOR_INFOBK)));
        ::SendMessageW(meter_, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(kMeterUsed));
    }
    // Right of the text, inside the border.
    ::MoveWindow(meter_, textWidth + 5, 1, kMeterWidth, kMeterHeight, TRUE);
    // The box grows to the left: its right edge ends 5 pixels left of where it was.
    ::SetWindowPos(window_, HWND_TOPMOST, bounds.right - textWidth - kMeterWidth - 15, bounds.top,
                   textWidth + kMeterWidth + 10, bounds.bottom - bounds.top, SWP_NOACTIVATE);
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void THackHintWindow::SetMeterPercent(int percent) {
    if (meter_) ::SendMessageW(meter_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

// The box keeps the width ShowMeter gave it. Invalidating with erase paints the background over
// the place where the meter was.
void THackHintWindow::RemoveMeter() {
    if (!meter_) return;
    ::DestroyWindow(meter_);
    meter_ = nullptr;
    ::InvalidateRect(window_, nullptr, TRUE);
}

// Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get the
// default handling.
LRESULT CALLBACK THackHintWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<THackHintWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<THackHintWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCHITTEST:
            // The mouse goes to whatever window lies below.
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        // Returning 0 without calling the default handler stops the system from drawing its own
        // border over the raised edge.
        case WM_NCPAINT:
            if (self) self->PaintFrame();
            return 0;
        case WM_NCACTIVATE:
            // The system's own frame would cover the raised edge.
            if (self) self->PaintFrame();
            return TRUE;
        case WM_PAINT:
            if (self) {
                self->Paint();
                return 0;
            }
            break;
        // Once the link is cleared here, later messages find no object, and the destructor skips
        // destroying a window that is already gone.
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            if (self) self->window_ = nullptr;
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The text is wrapped at words inside the client area, inset 2 pixels at the left and top, and
// drawn transparent over the class's background brush. DT_NOPREFIX shows an ampersand as written.
void THackHintWindow::Paint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window_, &paint);
    RECT area{};
    ::GetClientRect(window_, &area);
    area.left += kTextInset;
    area.top += kTextInset;
    ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
    ::SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
    ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &area, DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::EndPaint(window_, &paint);
}

// The window DC covers the border too, so the edge is drawn in window coordinates, from 0,0 to the
// window's full size.
void THackHintWindow::PaintFrame() {
    HDC dc = ::GetWindowDC(window_);
    if (!dc) return;
    RECT bounds{};
    ::GetWindowRect(window_, &bounds);
    RECT edge{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    ::DrawEdge(dc, &edge, BDR_RAISEDOUTER, BF_RECT);
    ::ReleaseDC(window_, dc);  // whatever the drawing gave
}

// The height of "E" stands for one line. The indicator comes back already shown, and the caller
// owns it and, through it, the window.
std::unique_ptr<app::BusyIndicator> HintIndicators::ShowBusyIndicator(const std::string& text) {
    auto indicator = std::make_unique<THackHintWindow>();
    const int lineHeight = indicator->TextExtent("E").cy;
    const int textWidth = indicator->TextExtent(text).cx;
    indicator->ShowAt(app::StartingRect(WorkArea(), textWidth, lineHeight), text);
    return indicator;
}

}  // namespace gui_win32
