/*
 * Builds the progress window of a run and drives it for the backup manager. TFCopyProgressIB
 * creates a top-level window holding a label, a list box and a subclassed button, and routes every
 * message through a static procedure to the object kept in the window's user data.
 * ProgressWindowOnScreen implements ibman::ProgressWindow over it: ShowModal pumps messages until
 * OnClosed or Close sets the flag that modalEnded_ points to. Detach cuts the window's callbacks
 * and its pointer to the run, so a failed run's window handed to the keeper can outlive the run
 * without calling back into it.
 */
#include "gui_win32/tfcopy_progress_ib.h"

#include <algorithm>
#include <tuple>

#include "gui_win32/message_boxes.h"
#include "gui_win32/message_pump.h"
#include "gui_win32/window_looks.h"
#include "platform/win32/handle.h"

namespace gui_win32 {
namespace {

constexpr wchar_t kClassName[] = L"TFCopyProgressIB";
constexpr int kClientWidth = 591;
constexpr int kClientHeight = 188;
constexpr int kLabelHeight = 13;
constexpr int kPanelHeight = 31;
constexpr int kHorizontalExtent = 2048;
constexpr UINT kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Private messages in the WM_APP range, posted by PostIdle and PostClose so that their work runs
// after what is already queued.
constexpr UINT kRunIdle = WM_APP + 1;
constexpr UINT kPostedClose = WM_APP + 2;

// The function-local static registers the class once per process; later calls ignore their
// procedure, and a failed registration is not tried again.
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

// Yields 0 when no device context is had, so the caller's std::max keeps the label at
// kLabelHeight.
int LineHeight(HWND window, HFONT font) {
    TEXTMETRICW metrics{};
    if (HDC dc = ::GetDC(window)) {
        const HGDIOBJ old = ::SelectObject(dc, font);
        ::GetTextMetricsW(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(window, dc);
    }
    return metrics.tmHeight;
}

std::string WindowText(HWND window) {
    // One extra character for the terminating null; GetWindowTextW returns the count copied
    // without it, and the resize trims to that.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return platform::win32::Narrow(text);
}

// The BUTTON class procedure, returned by SetWindowLongPtrW when the constructor subclasses the
// button; every message ButtonProcedure does not swallow goes on to it.
WNDPROC buttonProcedure = nullptr;

// The button is pressed by the mouse, Escape and its mnemonic only: Return and Space typed while it
// holds the focus do nothing, as nothing is the default button.
LRESULT CALLBACK ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            // Clearing both push-button codes keeps the dialog manager from ever treating the
            // button as the default one.
            return ::CallWindowProcW(buttonProcedure, window, message, wParam, lParam) &
                   ~(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            // VK_RETURN and VK_SPACE equal the characters '\r' and ' ', so one test covers the key
            // and the character messages alike.
            if (wParam == VK_SPACE || wParam == VK_RETURN) return 0;
            break;
    }
    return ::CallWindowProcW(buttonProcedure, window, message, wParam, lParam);
}

// In the middle of the primary display's work area.
void CentreOnScreen(HWND window) {
    RECT area{}, bounds{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    ::GetWindowRect(window, &bounds);
    // Example: a work area 1920 wide from 0 and a window 607 wide give a left edge of (1920 - 607)
    // / 2 = 656.
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

TFCopyProgressIB::TFCopyProgressIB(ibman::ProgressWindow& state) : font_(WindowFont()), state_(&state) {
    RegisterWindowClass(Procedure);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Grows the wanted client rectangle to the frame size for kStyle with no menu, so the client
    // area comes out 591 by 188.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    // Modal to no window: the tray's menu must still open while the tool runs.
    ::CreateWindowExW(0, kClassName, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, instance, this);
    UseProgramIcon(window_);
    // As tall as the font needs, so that no descender is cut.
    const int labelHeight = std::max(kLabelHeight, LineHeight(window_, font_) + 1);
    LProceso =
        ::CreateWindowExW(0, L"STATIC", L"Progresso", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, kClientWidth,
                          labelHeight, window_, reinterpret_cast<HMENU>(kLProcesoId), instance, nullptr);
    // The list fills the space between the label and the bottom panel: with a 13-pixel label, 188
    // - 13 - 31 = 144 pixels high.
    LMessages = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT,
                                  0, labelHeight, kClientWidth, kClientHeight - labelHeight - kPanelHeight, window_,
                                  reinterpret_cast<HMENU>(kLMessagesId), instance, nullptr);
    // Never the default button and no tab stop: Return and Space go to the list, not to the button.
    BCancel = ::CreateWindowExW(0, L"BUTTON", L"&Cancelar", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 262,
                                kClientHeight - kPanelHeight + 3, 75, 24, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBCancelId)), instance, nullptr);
    buttonProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(BCancel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProcedure)));
    for (HWND control : {LProceso, LMessages, BCancel})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ::SendMessageW(LMessages, LB_SETHORIZONTALEXTENT, kHorizontalExtent, 0);
    AddDialogWindow(window_);
}

TFCopyProgressIB::~TFCopyProgressIB() {
    if (window_) ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
}

void TFCopyProgressIB::Detach() {
    state_ = nullptr;
    OnClosed = nullptr;
    OnIdle = nullptr;
    OnPostedClose = nullptr;
}

void TFCopyProgressIB::PostIdle() { ::PostMessageW(window_, kRunIdle, 0, 0); }

void TFCopyProgressIB::PostClose() { ::PostMessageW(window_, kPostedClose, 0, 0); }

LRESULT CALLBACK TFCopyProgressIB::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries the creation parameter; messages that come
    // before it find no user data and go to DefWindowProcW below.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TFCopyProgressIB*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TFCopyProgressIB*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // The last message of the window: clearing the user data and window_ makes the destructor skip
    // DestroyWindow and makes Visible return false.
    if (message == WM_NCDESTROY) {
        RemoveDialogWindow(window);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (self) self->window_ = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT TFCopyProgressIB::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // The button, Escape (the dialog keys send the cancel button's id), or Return (IDOK: nothing).
            if (LOWORD(wParam) == kBCancelId && HIWORD(wParam) == BN_CLICKED) ButtonPressed();
            // Every command is taken here, so IDOK from Return does nothing.
            return 0;
        case WM_CLOSE: CloseRequested(); return 0;
        case WM_ACTIVATE:
            // Each activation puts the focus back on the list, where Return and Space cannot press
            // the button.
            if (LOWORD(wParam) != WA_INACTIVE) ::SetFocus(LMessages);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(window_, &paint);
            // The raised panel is the bottom 31 pixels, from y 157 to 188, behind the button.
            RECT panel{0, kClientHeight - kPanelHeight, kClientWidth, kClientHeight};
            ::DrawEdge(dc, &panel, BDR_RAISEDINNER, BF_RECT);
            ::EndPaint(window_, &paint);
            return 0;
        }
        case kRunIdle:
            if (OnIdle) {
                // Moved out and cleared before the call, so one posted message runs the handler at
                // most once, and a handler that sets a new OnIdle keeps it.
                const auto idle = std::move(OnIdle);
                OnIdle = nullptr;
                idle();
            }
            return 0;
        case kPostedClose:
            if (OnPostedClose) OnPostedClose();
            return 0;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void TFCopyProgressIB::ButtonPressed() {
    if (state_) {
        ibman::ProgressWindow* state = state_;
        RunHandler(window_, [state] { state->BCancelClick(); });
    } else {
        CloseRequested();
    }
    if (Visible()) ::SetFocus(LMessages);
}

// The close box does nothing while the tool runs, until the button has been pressed.
void TFCopyProgressIB::CloseRequested() {
    // A run that refuses leaves the window up and shown.
    if (state_ && !state_->FormCloseQuery()) return;
    ::ShowWindow(window_, SW_HIDE);
    // A detached window only hides; nothing is told to a run that is gone.
    if (state_ && OnClosed) OnClosed();
}

ProgressWindowOnScreen::ProgressWindowOnScreen(FailedWindowKeeper keeper)
    : window_(std::make_unique<TFCopyProgressIB>(*this)), keeper_(std::move(keeper)) {
    window_->OnClosed = [this] { EndModalLoop(); };
    window_->OnPostedClose = [this] { Close(); };
    // Runs after both callbacks are set, so anything FormCreate triggers can already reach them.
    FormCreate();
}

ProgressWindowOnScreen::~ProgressWindowOnScreen() {
    // Detached before it may be handed on, so a kept window never calls this object after its
    // destruction.
    window_->Detach();
    // A failed run's lines stay in view until the failure has been told.
    if (ExitCode != 0 && keeper_ && window_->Visible()) keeper_(std::move(window_));
}

void ProgressWindowOnScreen::SetCaption(const std::string& text) {
    ::SetWindowTextW(window_->Handle(), platform::win32::Wide(text).c_str());
}

void ProgressWindowOnScreen::SetLabelText(const std::string& text) {
    ::SetWindowTextW(window_->LProceso, platform::win32::Wide(text).c_str());
}

void ProgressWindowOnScreen::SetButtonText(const std::string& text) {
    ::SetWindowTextW(window_->BCancel, platform::win32::Wide(text).c_str());
}

std::string ProgressWindowOnScreen::ButtonText() const { return WindowText(window_->BCancel); }

// Index 0 puts the newest line on top; UpdateWindow paints it at once instead of waiting for the
// loop to turn.
void ProgressWindowOnScreen::InsertLine(const std::string& line) {
    ::SendMessageW(window_->LMessages, LB_INSERTSTRING, 0,
                   reinterpret_cast<LPARAM>(platform::win32::Wide(line).c_str()));
    ::UpdateWindow(window_->LMessages);
}

// On its own: the window may go (a cancelled run's) while the box still waits for its answer.
void ProgressWindowOnScreen::ShowMessage(const std::string& text) { ShowInformationBox(nullptr, text); }

void ProgressWindowOnScreen::ShowModal(std::function<void()> onIdle) {
    HWND window = window_->Handle();
    CentreOnScreen(window);
    // Queued behind the showing: it runs once the window is up and the loop turns.
    window_->OnIdle = std::move(onIdle);
    // Posted before the window is shown, so the queue delivers it after the showing messages, once
    // the pump below runs.
    window_->PostIdle();
    bool ended = false;
    // The flag lives on this call's stack; clearing the pointer after the pump makes a later
    // EndModalLoop do nothing.
    modalEnded_ = &ended;
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetForegroundWindow(window);
    ::SetFocus(window_->LMessages);
    PumpUntil([&ended] { return ended; });
    modalEnded_ = nullptr;
}

// The modal call returns; the window stays until this object decides, by the run's result.
void ProgressWindowOnScreen::Close() {
    // Ends the modal loop only when FormCloseQuery allows; the window itself is neither hidden nor
    // destroyed here.
    if (FormCloseQuery()) EndModalLoop();
}

void ProgressWindowOnScreen::PostClose() { window_->PostClose(); }

void ProgressWindowOnScreen::EndModalLoop() {
    if (modalEnded_) *modalEnded_ = true;
}

}  // namespace gui_win32
