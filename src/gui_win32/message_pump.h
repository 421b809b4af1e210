#pragma once
// The Windows message loop of the tray application, joined to the core's main-thread queue: work a
// worker posts runs on the main thread, and the core's waits keep the windows answering. Every
// loop of the program (the main one, a modal window's, a wait inside a run) hands its messages to
// Dispatch, so that the dialog keys (Tab, Escape, Return) work in every window at all times.

#include <windows.h>

#include <functional>

namespace gui_win32 {

// Installs the wake-up and the core's message pump; undone with the object. One per program.
class MessagePump {
public:
    MessagePump();
    ~MessagePump();
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;
};

// Windows whose keyboard navigation the loops hand to IsDialogMessage.
void AddDialogWindow(HWND window);
void RemoveDialogWindow(HWND window);

// Handles that the loops wait on besides the messages: when one is signalled, its action runs on
// the main thread (an event of an overlapped operation, for one).
void AddWaitHandle(HANDLE handle, std::function<void()> signalled);
void RemoveWaitHandle(HANDLE handle);

// Handles one message as every loop of the program does: dialog keys first.
void Dispatch(MSG& message);
// Turns the loop until done() is true. A WM_QUIT met on the way ends the wait too, and is posted
// again for the outer loop.
void PumpUntil(const std::function<bool()>& done);
// The main loop, until WM_QUIT; gives its exit code.
int RunMessageLoop();

}  // namespace gui_win32
