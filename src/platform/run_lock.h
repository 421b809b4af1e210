#pragma once
// One backup at a time per settings file, across processes and users: a lock the system releases
// when its holder ends, however it ends.

#include <memory>
#include <string>

namespace platform {

class RunLock {
public:
    // Takes the lock of the settings file at settingsPath; nothing when another process holds it.
    // The lock is the hidden file ".<name>.lock" beside the settings file (beside the file a link
    // points at), which any user running the same settings may open; where that folder takes no
    // new file, the settings file itself. Settings that are not a file yet (the registry store)
    // lock a file of the user's own. Throws platform::Error when no lock can be had.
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
