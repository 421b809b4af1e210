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

struct NamedMutex::Shared {
    std::atomic<std::uint32_t> state;  // 0 new, 1 being set up, 2 ready
    pthread_mutex_t mutex;
};

namespace {
constexpr std::uint32_t kNew = 0, kSettingUp = 1, kReady = 2;
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
}  // namespace

NamedMutex::NamedMutex(std::unique_ptr<SharedMemory> memory, Shared* shared)
    : memory_(std::move(memory)), shared_(shared) {}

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
            throw Error("Could not create mutex " + std::string(name));
        }
        shared->state.store(kReady);
    } else {
        // Another process is setting it up this very moment: it takes microseconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (shared->state.load() != kReady) {
            if (std::chrono::steady_clock::now() > deadline) throw Error("Could not open mutex " + std::string(name));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(memory), shared));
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
            result = pthread_mutex_clocklock(&shared_->mutex, CLOCK_MONOTONIC, &until);
            return result != ETIMEDOUT;
        },
        bound);
    if (result == 0) return LockResult::Acquired;
    if (result == EOWNERDEAD) {
        pthread_mutex_consistent(&shared_->mutex);
        return LockResult::OwnerDied;
    }
    if (result == ETIMEDOUT) throw Error("o mutex ficou travado por mais de " + std::to_string(bound.count()) + " ms");
    throw Error(SystemErrorText(result));
}

void NamedMutex::Unlock() { pthread_mutex_unlock(&shared_->mutex); }

}  // namespace platform
