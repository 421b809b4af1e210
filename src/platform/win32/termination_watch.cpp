// The console's control events (Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown) as a call
// on a watcher thread. The system runs the handler on a thread of its own; it only counts the event
// and wakes the watcher. For close, logoff and shutdown the system ends the process as soon as the
// handler returns, so there the handler waits until the watch is given up (the program has wound
// down) or the system's own time limit runs out.

#include "platform/termination_watch.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/error.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

std::atomic<bool> terminationSignalled{false};

// Made once and never closed, so that a handler still running as a watch ends never holds a
// closed handle: one count per event received, and the sign that no watch is running.
struct Signals {
    HANDLE received = ::CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
    HANDLE watchEnded = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
};

Signals& TheSignals() {
    static Signals signals;
    return signals;
}

bool InServicesSession() {
    DWORD session = 0;
    return ::ProcessIdToSessionId(::GetCurrentProcessId(), &session) && session == 0;
}

BOOL WINAPI OnControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            terminationSignalled = true;
            ::ReleaseSemaphore(TheSignals().received, 1, nullptr);
            return TRUE;
        case CTRL_LOGOFF_EVENT:
            // The services' session hears every user's logoff: none of them ends a run there.
            if (InServicesSession()) return FALSE;
            [[fallthrough]];
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            terminationSignalled = true;
            ::ReleaseSemaphore(TheSignals().received, 1, nullptr);
            ::WaitForSingleObject(TheSignals().watchEnded, INFINITE);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

bool TerminationRequested() { return terminationSignalled; }

const char* TerminationRequestNames() {
    return "Ctrl+C, Ctrl+Break,\n                 the console's closing or the session's end";
}

class TerminationWatch::Impl {
public:
    win32::Handle stop;
    std::thread watcher;
};

TerminationWatch::TerminationWatch(std::function<void()> onSignal) : impl_(std::make_unique<Impl>()) {
    Signals& signals = TheSignals();
    impl_->stop = win32::Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!impl_->stop.Valid() || !signals.received || !signals.watchEnded)
        throw SystemFailure(Operation::CreateEvent, "", static_cast<int>(::GetLastError()));
    // Counts left by an earlier watch are not this one's to answer.
    while (::WaitForSingleObject(signals.received, 0) == WAIT_OBJECT_0) {
    }
    ::ResetEvent(signals.watchEnded);
    if (!::SetConsoleCtrlHandler(OnControlEvent, TRUE)) {
        const DWORD code = ::GetLastError();
        ::SetEvent(signals.watchEnded);
        throw SystemFailure(Operation::WatchConsole, "", static_cast<int>(code));
    }
    impl_->watcher =
        std::thread([stop = impl_->stop.Get(), received = signals.received, onSignal = std::move(onSignal)] {
            const HANDLE handles[2] = {stop, received};  // the stop first: it wins when both are set
            while (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) onSignal();
        });
}

TerminationWatch::~TerminationWatch() {
    ::SetConsoleCtrlHandler(OnControlEvent, FALSE);
    ::SetEvent(impl_->stop.Get());
    impl_->watcher.join();
    ::SetEvent(TheSignals().watchEnded);
}

}  // namespace platform
