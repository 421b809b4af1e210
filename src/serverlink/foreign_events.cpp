#include "serverlink/foreign_events.h"

#include <algorithm>

#include "platform/process_event.h"

namespace serverlink {
namespace {
// More than the targets a sender meets or the senders a receiver answers at a time; beyond it the
// least recently set is closed.
constexpr std::size_t kKeptEvents = 32;
}  // namespace

ForeignEvents::ForeignEvents() = default;
ForeignEvents::~ForeignEvents() = default;

void ForeignEvents::Set(std::uint32_t processId, std::uint32_t handle) {
    std::lock_guard guard(mutex_);
    auto found = std::find_if(kept_.begin(), kept_.end(),
                              [&](const Kept& kept) { return kept.processId == processId && kept.handle == handle; });
    if (found != kept_.end() && !found->event->Withdrawn()) {
        std::rotate(kept_.begin(), found, found + 1);
        kept_.front().event->Set();
        return;
    }
    // A miss also lets go of every event whose owner has withdrawn it.
    std::erase_if(kept_, [](const Kept& kept) { return kept.event->Withdrawn(); });
    auto event = platform::ProcessEvent::OpenForeign(processId, handle);
    if (!event) return;
    event->Set();
    if (kept_.size() == kKeptEvents) kept_.pop_back();
    kept_.insert(kept_.begin(), Kept{processId, handle, std::move(event)});
}

}  // namespace serverlink
