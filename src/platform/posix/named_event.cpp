// Auto-reset events on a futex word in a shared memory object of their own. Openers map the word
// and may keep it: the owner marks it withdrawn before its name goes, and so does a creator that
// replaces a name an ended process left, so a kept mapping never signals a dead event unknowingly.

#include "platform/named_event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/own_object.h"
#include "platform/shared_memory.h"

namespace platform {
namespace {

// The object's contents; a new object holds only zero bytes, which is a valid event, not set.
struct SharedEvent {
    std::atomic<std::uint32_t> state;      // 1 set, 0 not: the futex word
    std::atomic<std::uint32_t> waiters;    // threads in a futex wait: a set without waiters makes no call
    std::atomic<std::uint32_t> withdrawn;  // 1 once the owner closed it or a newer event took the name
};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

long Futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value, const timespec* deadline) {
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, deadline, nullptr,
                     FUTEX_BITSET_MATCH_ANY);
}

// Maps an object opened by OpenOwnSharedObject when it is big enough (a creator may not have sized
// it yet).
SharedEvent* MapEvent(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < sizeof(SharedEvent)) return nullptr;
    void* data = ::mmap(nullptr, sizeof(SharedEvent), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return data == MAP_FAILED ? nullptr : static_cast<SharedEvent*>(data);
}

}  // namespace

class NamedEvent::Impl {
public:
    SharedEvent* shared = nullptr;
    posix::Descriptor object;  // the owner's: tells on close whether the name is still its own
    std::string systemName;
};

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NamedEvent::~NamedEvent() {
    if (impl_->object.Valid()) {
        impl_->shared->withdrawn.store(1);
        struct stat info {};
        if (::fstat(impl_->object.Get(), &info) == 0 && info.st_nlink > 0) ::shm_unlink(impl_->systemName.c_str());
    }
    ::munmap(impl_->shared, sizeof(SharedEvent));
}

std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name) {
    auto impl = std::make_unique<Impl>();
    impl->systemName = SystemObjectName("event", name);
    const char* systemName = impl->systemName.c_str();
    // A name left by an ended process that had the same id: withdraw it from those who keep it
    // open, then replace it. Another user's object under the name is refused (Error naming it).
    if (posix::Descriptor old = posix::OpenOwnSharedObject(impl->systemName, O_RDWR); old.Valid()) {
        if (SharedEvent* leftover = MapEvent(old.Get())) {
            leftover->withdrawn.store(1);
            ::munmap(leftover, sizeof(SharedEvent));
        }
        ::shm_unlink(systemName);
    }
    auto fail = [&name] { return SystemFailure(Operation::CreateEvent, std::string(name), errno); };
    impl->object = posix::OpenOwnSharedObject(impl->systemName, O_RDWR | O_CREAT | O_EXCL);
    if (!impl->object.Valid()) throw fail();
    if (::ftruncate(impl->object.Get(), sizeof(SharedEvent)) != 0 || !(impl->shared = MapEvent(impl->object.Get()))) {
        Error error = fail();
        ::shm_unlink(systemName);
        throw error;
    }
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) {
    auto impl = std::make_unique<Impl>();
    impl->systemName = SystemObjectName("event", name);
    posix::Descriptor object;
    try {
        object = posix::OpenOwnSharedObject(impl->systemName, O_RDWR);
    } catch (const Error&) {
        return nullptr;  // not the user's alone: never signalled, and a receiver setting it goes on
    }
    if (!object.Valid() || !(impl->shared = MapEvent(object.Get()))) return nullptr;
    auto event = std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
    if (event->Withdrawn()) return nullptr;  // caught between its owner's close and the name's removal
    return event;
}

bool NamedEvent::Withdrawn() const { return impl_->shared->withdrawn.load() != 0; }

void NamedEvent::Set() {
    SharedEvent& event = *impl_->shared;
    // A waiter counts itself before it sleeps and sleeps only while the word is 0: either it sees
    // this 1, or this sees its count and wakes it.
    if (event.state.exchange(1) == 0 && event.waiters.load() != 0) Futex(event.state, FUTEX_WAKE, 1, nullptr);
}

bool NamedEvent::Wait(int timeoutMs) {
    SharedEvent& event = *impl_->shared;
    timespec deadline{};
    if (timeoutMs >= 0) {
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    for (;;) {
        if (event.state.exchange(0) == 1) return true;
        event.waiters.fetch_add(1);
        // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline.
        long result = Futex(event.state, FUTEX_WAIT_BITSET, 0, timeoutMs < 0 ? nullptr : &deadline);
        int error = errno;
        event.waiters.fetch_sub(1);
        if (result != 0 && error == ETIMEDOUT) return event.state.exchange(0) == 1;
        if (result != 0 && error != EINTR && error != EAGAIN) return false;  // EAGAIN: set meanwhile
    }
}

}  // namespace platform
