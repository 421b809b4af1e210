// A process's events as named events: the name carries the process id and the token.

#include "platform/process_event.h"

#include <atomic>
#include <random>

#include "platform/named_event.h"
#include "platform/posix/process_event_name.h"
#include "platform/process_info.h"

namespace platform {
namespace posix {

std::string ProcessEventName(std::uint32_t processId, std::uint32_t token) {
    return "ZOP_IPES_EVENT_" + std::to_string(processId) + "_" + std::to_string(token);
}

}  // namespace posix
namespace {

// Unique per event, starting at a random value so that a later process with a reused id does not
// repeat an earlier one's tokens.
std::uint32_t NextToken() {
    static std::atomic<std::uint32_t> next{[] {
        std::random_device random;
        return static_cast<std::uint32_t>(random()) | 1u;
    }()};
    std::uint32_t token;
    do token = next.fetch_add(1);
    while (token == 0);
    return token;
}

}  // namespace

class ProcessEvent::Impl {
public:
    std::unique_ptr<NamedEvent> event;
};

ProcessEvent::ProcessEvent(std::unique_ptr<Impl> impl, std::uint32_t token) : impl_(std::move(impl)), token_(token) {}
ProcessEvent::~ProcessEvent() = default;

std::unique_ptr<ProcessEvent> ProcessEvent::Create() {
    const std::uint32_t token = NextToken();
    auto impl = std::make_unique<Impl>();
    impl->event = NamedEvent::Create(posix::ProcessEventName(CurrentProcessId(), token));
    return std::unique_ptr<ProcessEvent>(new ProcessEvent(std::move(impl), token));
}

std::unique_ptr<ProcessEvent> ProcessEvent::OpenForeign(std::uint32_t processId, std::uint32_t token) {
    auto event = NamedEvent::Open(posix::ProcessEventName(processId, token));
    if (!event) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->event = std::move(event);
    return std::unique_ptr<ProcessEvent>(new ProcessEvent(std::move(impl), token));
}

void ProcessEvent::Set() { impl_->event->Set(); }
bool ProcessEvent::Wait(int timeoutMs) { return impl_->event->Wait(timeoutMs); }
bool ProcessEvent::Withdrawn() const { return impl_->event->Withdrawn(); }

}  // namespace platform
