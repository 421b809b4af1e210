#pragma once
// Where a later launch of a program finds the one already running with the same settings: a local
// socket path in the user's runtime folder (UserRuntimeFolder), which no other user can enter, and
// a lock beside it that lets one launch at a time decide whether it is the first.

#include <memory>
#include <string>

namespace platform {

class InstanceRendezvous {
public:
    // Waits until no other launch is deciding at the meeting point `name` (letters, digits, "-"),
    // then holds it until destroyed; a process that ends lets it go. Throws platform::Error,
    // saying why, when the user's runtime folder or the lock in it is not the user's alone.
    explicit InstanceRendezvous(const std::string& name);
    ~InstanceRendezvous();
    InstanceRendezvous(const InstanceRendezvous&) = delete;
    InstanceRendezvous& operator=(const InstanceRendezvous&) = delete;

    // Where the first launch listens.
    const std::string& SocketPath() const { return socketPath_; }
    // Clears the socket path of what a process that ended without closing left there. Throws
    // platform::Error when what is there is not a socket of the user's own.
    void ClearLeftSocket() const;

    class Impl;

private:
    std::string socketPath_;
    std::unique_ptr<Impl> impl_;  // the lock, held open
};

}  // namespace platform
