#pragma once
// Auto-reset events that another process of the same user reaches by the creating process's id and
// a 32-bit token, the way the event channel's block names them. The creator owns the event; others
// open it only to set it, and may keep it open to set it again (spurious extra wake-ups are possible
// and callers must tolerate them).
// POSIX: a named event whose name carries the process id and the token. Windows: an unnamed event
// whose handle value is the token, duplicated into the process that sets it.

#include <cstdint>
#include <memory>

namespace platform {

class ProcessEvent {
public:
    // A new event, not signalled, with a token no other live event of this process has. Throws
    // platform::Error when it cannot be made.
    static std::unique_ptr<ProcessEvent> Create();
    // The event that process processId made with token, opened to set it; nothing when it is gone,
    // cannot be reached, or is not the user's alone.
    static std::unique_ptr<ProcessEvent> OpenForeign(std::uint32_t processId, std::uint32_t token);
    ~ProcessEvent();
    ProcessEvent(const ProcessEvent&) = delete;
    ProcessEvent& operator=(const ProcessEvent&) = delete;

    std::uint32_t Token() const { return token_; }
    void Set();
    // Waits until the event is set (and resets it); timeoutMs < 0 waits without limit. False on
    // time-out.
    bool Wait(int timeoutMs);
    // True when setting an event opened earlier may no longer reach its owner (it closed it, or
    // another event took its place): a holder that keeps events open must open it again. Windows:
    // always true for an opened event, since a closed handle's value may name a new event of the
    // same process: each set duplicates the handle anew.
    bool Withdrawn() const;

    class Impl;

private:
    ProcessEvent(std::unique_ptr<Impl> impl, std::uint32_t token);
    std::unique_ptr<Impl> impl_;
    std::uint32_t token_;
};

}  // namespace platform
