#pragma once
// One backup at a time per settings file, across the processes of a user: a lock the system
// releases when its holder ends, however it ends, and that no other user can open or hold.

#include <memory>
#include <string>

namespace platform {

class RunLock {
public:
    // Takes the lock of the settings file at settingsPath; nothing when another process holds it.
    // The lock is the hidden file ".<name>.lock" beside the settings file (beside the file a link
    // points at), private to the user (0600, also when an older one was not). Where that folder
    // takes no new file, and for settings that are not a file yet (the registry store), a file of
    // the user's own in UserLockFolder(), keyed by the settings' real path. Throws platform::Error,
    // naming the file, when the lock file is another user's, a link, or has more than one name,
    // and when no lock can be had.
    // Windows: always a file in UserLockFolder() keyed by the settings' real path: a lock file
    // beside the settings, often in a folder every user may write, could be made and held first by
    // another user.
    static std::unique_ptr<RunLock> TryAcquire(const std::string& settingsPath);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    class Impl;

private:
    explicit RunLock(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;  // the locked file, held open
};

}  // namespace platform
