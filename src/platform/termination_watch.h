#pragma once
// SIGTERM and SIGINT (and their Windows counterparts) as a call on a watcher thread: the signal
// handler only wakes the watcher, so no work ever runs inside the handler. The old handling comes
// back with the object.

#include <functional>
#include <memory>

#include "platform/error.h"

namespace platform {

// True once SIGTERM or SIGINT has reached a watch of this process: a wait that could last gives
// up then (bounded_wait.h), since the work posted to the main thread cannot run while it blocks.
bool TerminationRequested();

// What tells a process to end that a watch hears, by the system's own names ("SIGTERM or SIGINT").
const char* TerminationRequestNames();

// What such a wait throws: the run was told to end, which is a cancel, not a failure.
class TerminationError : public Error {
public:
    TerminationError() : Error(Operation::Wait, "", Problem::None, ErrorKind::Cancelled) {}
};

class TerminationWatch {
public:
    // onSignal runs on the watcher thread, once per signal received.
    explicit TerminationWatch(std::function<void()> onSignal);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
