// The named mutex: a robust, process-shared pthread mutex in a shared memory object of its own.

#include "platform/named_mutex.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/bounded_wait.h"
#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/shared_memory.h"

namespace platform {

namespace {

// What the shared memory object holds.
struct Shared {
    std::atomic<std::uint32_t> state;  // 0 new, 1 being set up, 2 ready
    pthread_mutex_t mutex;
};

constexpr std::uint32_t kNew = 0, kSettingUp = 1, kReady = 2;
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

}  // namespace

class NamedMutex::Impl {
public:
    Impl(std::unique_ptr<SharedMemory> memory, Shared* shared) : memory(std::move(memory)), shared(shared) {}
    std::unique_ptr<SharedMemory> memory;
    Shared* shared;  // in memory
};

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name) {
    // The "mutex" kind keeps these objects apart from blocks of the same name, as Windows does.
    auto memory = SharedMemory::Open(std::string("mutex:") + std::string(name), sizeof(Shared));
    auto* shared = reinterpret_cast<Shared*>(memory->Data());
    std::uint32_t expected = kNew;
    if (shared->state.compare_exchange_strong(expected, kSettingUp)) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        int result = pthread_mutex_init(&shared->mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
        if (result != 0) {
            shared->state.store(kNew);
            throw SystemFailure(Operation::CreateMutex, std::string(name), result);
        }
        shared->state.store(kReady);
    } else {
        // Another process is setting it up this very moment: it takes microseconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (shared->state.load() != kReady) {
            if (std::chrono::steady_clock::now() > deadline)
                throw Error(Operation::OpenMutex, std::string(name), Problem::None, ErrorKind::WouldBlock);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::make_unique<Impl>(std::move(memory), shared)));
}

LockResult NamedMutex::Lock(std::chrono::milliseconds bound) {
    int result = ETIMEDOUT;
    WaitInSlices(
        [this, &result](std::chrono::milliseconds slice) {
            timespec until{};
            ::clock_gettime(CLOCK_MONOTONIC, &until);
            const auto nanoseconds = until.tv_nsec + std::chrono::nanoseconds(slice).count();
            until.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
            until.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
            result = pthread_mutex_clocklock(&impl_->shared->mutex, CLOCK_MONOTONIC, &until);
            return result != ETIMEDOUT;
        },
        bound);
    if (result == 0) return LockResult::Acquired;
    if (result == EOWNERDEAD) {
        pthread_mutex_consistent(&impl_->shared->mutex);
        return LockResult::OwnerDied;
    }
    // The mutex knows no name of its own: its errors give none.
    if (result == ETIMEDOUT)
        throw Error(Operation::WaitForMutex, "", Problem::HeldTooLong, ErrorKind::WouldBlock,
                    {std::to_string(bound.count()) + " ms"});
    throw SystemFailure(Operation::WaitForMutex, "", result);
}

void NamedMutex::Unlock() { pthread_mutex_unlock(&impl_->shared->mutex); }

}  // namespace platform
