// The named mutex as Windows has it: a mutex object under the bare name in the session's namespace.
// Windows gives it to the next waiter when its owner ends holding it, and says so (abandoned).
// The mutex is made the user's alone; one another user made first is refused, as its maker could
// hold it and so decide whether the user's processes go on.

#include "platform/named_mutex.h"

#include <windows.h>

#include <string>

#include "platform/bounded_wait.h"
#include "platform/error.h"
#include "platform/shared_memory.h"  // SystemObjectName
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {

class NamedMutex::Impl {
public:
    explicit Impl(win32::Handle mutex) : mutex(std::move(mutex)) {}
    win32::Handle mutex;
};

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name) {
    const std::wstring systemName = win32::Wide(SystemObjectName("mutex", name));
    win32::NewObjectSecurity security(MUTEX_ALL_ACCESS);
    win32::Handle mutex(::CreateMutexW(security.Attributes(), FALSE, systemName.c_str()));
    if (!mutex.Valid())
        throw SystemFailure(Operation::CreateMutex, std::string(name), static_cast<int>(::GetLastError()));
    win32::RequireOwnKernelObject(mutex.Get(), name);
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::make_unique<Impl>(std::move(mutex))));
}

// A Windows mutex belongs to the thread that took it: Unlock must come from the thread that locked.
LockResult NamedMutex::Lock(std::chrono::milliseconds bound) {
    DWORD result = WAIT_TIMEOUT;
    DWORD failure = 0;
    WaitInSlices(
        [this, &result, &failure](std::chrono::milliseconds slice) {
            result = ::WaitForSingleObject(impl_->mutex.Get(), static_cast<DWORD>(slice.count()));
            if (result == WAIT_FAILED) failure = ::GetLastError();
            return result != WAIT_TIMEOUT;
        },
        bound);
    if (result == WAIT_OBJECT_0) return LockResult::Acquired;
    if (result == WAIT_ABANDONED) return LockResult::OwnerDied;
    if (result == WAIT_TIMEOUT)
        throw Error(Operation::WaitForMutex, "", Problem::HeldTooLong, ErrorKind::WouldBlock,
                    {std::to_string(bound.count()) + " ms"});
    throw SystemFailure(Operation::WaitForMutex, "", static_cast<int>(failure));
}

void NamedMutex::Unlock() { ::ReleaseMutex(impl_->mutex.Get()); }

}  // namespace platform
