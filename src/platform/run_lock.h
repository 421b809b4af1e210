#pragma once
// One backup at a time per settings file, across processes and users: a lock the system releases
// when its holder ends, however it ends.

#include <memory>
#include <string>

namespace platform {

class RunLock {
public:
    // Takes the lock of the settings file at settingsPath; nothing when another process holds it.
    // The lock is a hidden file beside the settings file (beside the file a link points at), or,
    // where that folder is not writable, a file of the user's own in the system's run-time folder.
    // Throws platform::Error when neither can be made.
    static std::unique_ptr<RunLock> TryAcquire(const std::string& settingsPath);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    const std::string& LockPath() const { return path_; }

private:
    RunLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace platform
