#include "platform/run_lock.h"

#include <windows.h>

#include "platform/canonical_path.h"
#include "platform/error.h"
#include "platform/stable_hash.h"
#include "platform/user_folders.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {
namespace {

// The lock file of the settings at settingsPath, opened and made sure to be the user's alone. It
// lies in the user's own lock folder, keyed by the settings' real path, never beside the settings:
// a program's folder may take files from every user there, and Windows locks bind every opener,
// so a file another user made first, or could open, would decide whether a run starts.
win32::Handle OpenLockFile(const std::string& settingsPath) {
    const std::string path =
        UserLockFolder() + "\\" + StableHash(win32::UpperCase(CanonicalPath(settingsPath))) + ".lock";
    win32::NewObjectSecurity security;
    win32::Handle lock =
        win32::OpenPath(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, security.Attributes());
    if (!lock.Valid()) throw SystemFailure(Operation::UseLock, path, static_cast<int>(::GetLastError()));
    if (const auto flaw = win32::WhyNotOwnFile(lock.Get())) throw flaw->As(Operation::UseLock, path);
    return lock;
}

}  // namespace

class RunLock::Impl {
public:
    explicit Impl(win32::Handle locked) : file(std::move(locked)) {}
    win32::Handle file;  // closing it releases the lock
};

std::unique_ptr<RunLock> RunLock::TryAcquire(const std::string& settingsPath) {
    win32::Handle lock;
    try {
        lock = OpenLockFile(settingsPath);
    } catch (const Error& error) {
        throw Error(Operation::CreateRunLock, settingsPath, error);
    }
    if (!win32::LockByte(lock.Get(), 0, true, true)) {
        if (::GetLastError() == ERROR_LOCK_VIOLATION) return nullptr;
        throw SystemFailure(Operation::LockRun, settingsPath, static_cast<int>(::GetLastError()));
    }
    return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Impl>(std::move(lock))));
}

RunLock::RunLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RunLock::~RunLock() = default;

}  // namespace platform
