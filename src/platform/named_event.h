#pragma once
// Auto-reset events that other processes of the same user can set, found by name. The creating
// process owns the event and removes its name when it closes it; others open it only to set it,
// and may keep it open to set it again. Setting an event that is already set leaves it set once
// (spurious extra wake-ups are possible and callers must tolerate them).
// POSIX: a futex word in a shared memory object of its own, mode 0600, the user id in the name.
// Windows: an event under the bare name; a name stays while anyone holds it, so a new creator takes
// the old event over, and its former owner's holders are told it was withdrawn through a small
// record of the owner's process id beside it.

#include <memory>
#include <string_view>

namespace platform {

class NamedEvent {
public:
    // Creates a new event, not signalled; an old event left under the name by an ended process is
    // replaced (and withdrawn from whoever still has it open). Throws platform::Error, naming the
    // object, when another user's object holds the name.
    static std::unique_ptr<NamedEvent> Create(std::string_view name);
    // Opens an existing event to set it; nothing when there is none under the name, or only an
    // object that is not the user's alone.
    static std::unique_ptr<NamedEvent> Open(std::string_view name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void Set();
    // Waits until the event is set (and resets it); timeoutMs < 0 waits without limit. False on
    // time-out.
    bool Wait(int timeoutMs);
    // True once the owner has closed the event or a newer event has taken its name: setting it
    // reaches nobody any more, and a holder that keeps events open must open the name again.
    bool Withdrawn() const;

    class Impl;

private:
    explicit NamedEvent(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
