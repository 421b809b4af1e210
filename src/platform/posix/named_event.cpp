// Auto-reset events on named semaphores. A semaphore counts, an event does not: Set posts only
// while the count is 0, and the rare extra count left by two setters racing is one spurious
// wake-up, which every waiter here tolerates.

#include "platform/named_event.h"

#include <fcntl.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/shared_memory.h"

namespace platform {

class NamedEvent::Impl {
public:
    sem_t* semaphore = SEM_FAILED;
    std::string systemName;
    bool owner = false;
};

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NamedEvent::~NamedEvent() {
    ::sem_close(impl_->semaphore);
    if (impl_->owner) ::sem_unlink(impl_->systemName.c_str());
}

std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name) {
    auto impl = std::make_unique<Impl>();
    impl->systemName = SystemObjectName("event", name);
    impl->owner = true;
    // A name left by an ended process that had the same id: replace it.
    ::sem_unlink(impl->systemName.c_str());
    impl->semaphore = ::sem_open(impl->systemName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (impl->semaphore == SEM_FAILED)
        throw Error("Could not create event " + std::string(name) + ": " + std::strerror(errno));
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) {
    auto impl = std::make_unique<Impl>();
    impl->systemName = SystemObjectName("event", name);
    impl->semaphore = ::sem_open(impl->systemName.c_str(), 0);
    if (impl->semaphore == SEM_FAILED) return nullptr;
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

void NamedEvent::Set() {
    int value = 0;
    if (::sem_getvalue(impl_->semaphore, &value) == 0 && value > 0) return;
    ::sem_post(impl_->semaphore);
}

bool NamedEvent::Wait(int timeoutMs) {
    if (timeoutMs < 0) {
        while (::sem_wait(impl_->semaphore) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (::sem_clockwait(impl_->semaphore, CLOCK_MONOTONIC, &deadline) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace platform
