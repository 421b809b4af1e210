#pragma once
// The events of other processes that one channel instance sets (targets' wake events, senders'
// reply events), kept open between sets: opening an event by name costs more than all the rest of
// a send. Kept by process id and handle, as the block names them, so a record that changes names
// another key; an event its owner withdrew (closed it, or a new process of the same id made one of
// the same name) is dropped and its name opened again, so a kept event never signals a dead one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class ProcessEvent;
}

namespace serverlink {

class ForeignEvents {
public:
    ForeignEvents();
    ~ForeignEvents();
    ForeignEvents(const ForeignEvents&) = delete;
    ForeignEvents& operator=(const ForeignEvents&) = delete;

    // Sets the event of processId named by handle, if it can be opened; nothing is signalled
    // otherwise. Safe from any thread.
    void Set(std::uint32_t processId, std::uint32_t handle);

private:
    struct Kept {
        std::uint32_t processId;
        std::uint32_t handle;
        std::unique_ptr<platform::ProcessEvent> event;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;  // the most recently set first
};

}  // namespace serverlink
