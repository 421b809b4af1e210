/*
 * Joins the Windows message loop to the core's main-thread queue. A hidden message-only window
 * receives a private message, posted by the queue's wake-up, and drains the pending work.
 * PumpSlice is installed as the core's pump, so waits inside a run keep the windows answering.
 * Every loop waits in Wait on messages plus the registered handles, then empties the queue through
 * DispatchWaiting and Dispatch, which offers each message to the registered dialogs first.
 */
#include "gui_win32/message_pump.h"

#include <algorithm>
#include <vector>

#include "platform/main_thread_queue.h"

namespace gui_win32 {
namespace {

constexpr UINT kWakeUp = WM_APP + 1;
constexpr wchar_t kWakeUpClass[] = L"FabranoMainThreadWakeUp";

std::vector<HWND>& DialogWindows() {
    static std::vector<HWND> windows;
    return windows;
}

struct Waited {
    HANDLE handle;
    std::function<void()> signalled;
};
std::vector<Waited>& WaitedHandles() {
    static std::vector<Waited> handles;
    return handles;
}

LRESULT CALLBACK WakeUpProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeUp) {
        platform::MainThread().ProcessPending();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window: posts to it wake the main thread whichever loop is turning.
HWND WakeUpWindow() {
    // Created once, on the first call, and owned by the calling thread: posts to a window go to
    // its creator's queue, so this must first run on the main thread.
    static HWND window = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WakeUpProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWakeUpClass;
        ::RegisterClassW(&windowClass);
        return ::CreateWindowExW(0, kWakeUpClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    }();
    return window;
}

// Waits for a message, a waited handle or the time; runs the action of a signalled handle.
void Wait(DWORD milliseconds) {
    std::vector<HANDLE> handles;
    for (const auto& waited : WaitedHandles()) handles.push_back(waited.handle);
    // MWMO_INPUTAVAILABLE returns at once when input is already queued, even input an earlier peek
    // saw and left there. Without it, such messages would not wake the wait.
    const DWORD result = ::MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), milliseconds,
                                                       QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // A result past the handles means a message arrived or the time ran out. Nothing runs here
    // then; the caller dispatches.
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) {
        const HANDLE signalled = handles[result - WAIT_OBJECT_0];
        // Looked up again: an action may have removed it or others meanwhile.
        for (const auto& waited : WaitedHandles())
            if (waited.handle == signalled) {
                // Copied before running, because the action may call RemoveWaitHandle, which would
                // destroy the stored function while it runs.
                auto action = waited.signalled;
                action();
                break;
            }
    }
}

// Handles what is waiting; false once WM_QUIT was taken (its code in exitCode).
bool DispatchWaiting(int& exitCode) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            exitCode = static_cast<int>(message.wParam);
            return false;
        }
        Dispatch(message);
    }
    return true;
}

void PumpSlice(std::chrono::milliseconds maxWait) {
    Wait(static_cast<DWORD>(maxWait.count()));
    int exitCode = 0;
    // The slice cannot end the program itself, so the quit is posted again for the main loop to
    // see.
    if (!DispatchWaiting(exitCode)) ::PostQuitMessage(exitCode);  // for the main loop
    platform::MainThread().ProcessPending();
}

}  // namespace

MessagePump::MessagePump() {
    HWND window = WakeUpWindow();
    // The wake-up only posts, so a worker never runs main-thread code; whichever loop is turning
    // handles the message.
    platform::MainThread().SetWakeup([window] { ::PostMessageW(window, kWakeUp, 0, 0); });
    platform::SetMessagePump(PumpSlice);
}

MessagePump::~MessagePump() {
    platform::SetMessagePump({});
    platform::MainThread().SetWakeup({});
}

void AddDialogWindow(HWND window) { DialogWindows().push_back(window); }

void RemoveDialogWindow(HWND window) { std::erase(DialogWindows(), window); }

void AddWaitHandle(HANDLE handle, std::function<void()> signalled) {
    WaitedHandles().push_back({handle, std::move(signalled)});
}

void RemoveWaitHandle(HANDLE handle) {
    std::erase_if(WaitedHandles(), [handle](const Waited& waited) { return waited.handle == handle; });
}

void Dispatch(MSG& message) {
    // IsWindow skips dialogs destroyed but not yet removed. The first dialog that takes the
    // message consumes it.
    for (HWND dialog : DialogWindows())
        if (::IsWindow(dialog) && (message.hwnd == dialog || ::IsChild(dialog, message.hwnd)) &&
            ::IsDialogMessageW(dialog, &message))
            return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void PumpUntil(const std::function<bool()>& done) {
    int exitCode = 0;
    while (!done()) {
        if (!DispatchWaiting(exitCode)) {
            ::PostQuitMessage(exitCode);  // for the outer loop
            return;
        }
        // Checked again after dispatching, since a handled message may have met the condition;
        // otherwise the INFINITE wait could block with nothing more to come.
        if (done()) return;
        Wait(INFINITE);
    }
}

int RunMessageLoop() {
    int exitCode = 0;
    while (DispatchWaiting(exitCode)) Wait(INFINITE);
    return exitCode;
}

}  // namespace gui_win32
