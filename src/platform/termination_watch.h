#pragma once
// SIGTERM and SIGINT (and their Windows counterparts) as a call on a watcher thread: the signal
// handler only wakes the watcher, so no work ever runs inside the handler. The old handling comes
// back with the object.

#include <functional>
#include <memory>

namespace platform {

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
