#pragma once
// A named mutex shared by the processes of one user, created or opened, not owned at creation.
// When its owner ends while holding it, the next waiter gets it with the result OwnerDied.
// POSIX: a process-shared robust pthread mutex in its own shared memory object. Windows: a mutex.

#include <chrono>
#include <memory>
#include <string_view>

namespace platform {

enum class LockResult {
    Acquired,   // plain success
    OwnerDied,  // acquired, but the previous owner ended while holding it (Windows: abandoned)
};

class NamedMutex {
public:
    // Throws platform::Error when the mutex cannot be created or opened, and, naming it, when it is
    // not the user's alone (another user made it first, or it is open to others).
    static std::unique_ptr<NamedMutex> Open(std::string_view name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits at most bound. With OwnerDied the caller holds the mutex, now consistent again. Throws,
    // the mutex not held: TerminationError (termination_watch.h) when a termination signal comes
    // during the wait; platform::Error when the mutex stayed held past bound or, with the system's
    // reason, when the wait fails.
    LockResult Lock(std::chrono::milliseconds bound);
    void Unlock();

    class Impl;

private:
    explicit NamedMutex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
