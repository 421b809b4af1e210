#pragma once
// A named mutex shared by the processes of one user, created or opened, not owned at creation.
// When its owner ends while holding it, the next waiter gets it with the result OwnerDied.
// POSIX: a process-shared robust pthread mutex in its own shared memory object. Windows: a mutex.

#include <memory>
#include <string_view>

namespace platform {

class SharedMemory;

enum class LockResult {
    Acquired,   // plain success
    OwnerDied,  // acquired, but the previous owner ended while holding it (Windows: abandoned)
};

class NamedMutex {
public:
    // Throws platform::Error when the mutex cannot be created or opened.
    static std::unique_ptr<NamedMutex> Open(std::string_view name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits without limit. With OwnerDied the caller holds the mutex, now consistent again. Throws
    // platform::Error, with the system's reason, when the wait fails and the mutex is not held.
    LockResult Lock();
    void Unlock();

    struct Shared;

private:
    NamedMutex(std::unique_ptr<SharedMemory> memory, Shared* shared);
    std::unique_ptr<SharedMemory> memory_;
    Shared* shared_;
};

}  // namespace platform
