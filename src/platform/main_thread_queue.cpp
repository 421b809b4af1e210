/*
 * One queue per process, built during static initialization, which records the constructing thread
 * as the main one. Post appends under mutex_, wakes WaitForWork through the condition variable and
 * then calls the wake-up hook. ProcessMessages hands the wait to an installed pump, or else runs
 * what is pending and waits for more.
 */
#include "platform/main_thread_queue.h"

#include <future>

namespace platform {
namespace {

std::mutex pumpMutex;
std::function<void(std::chrono::milliseconds)> messagePump;

}  // namespace

MainThreadQueue::MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

void MainThreadQueue::Post(std::function<void()> work) {
    // The hook is copied under the lock but called after it is released, so a hook that posts
    // again does not deadlock on mutex_.
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        wakeup = wakeup_;
    }
    queued_.notify_all();
    if (wakeup) wakeup();
}

void MainThreadQueue::PostAndWait(std::function<void()> work) {
    // On the main thread the work runs at once, since waiting there would block the very thread
    // that has to run it.
    if (IsMainThread()) {
        work();
        return;
    }
    // Held by shared_ptr because std::function needs a copyable callable and a promise can only be
    // moved. Any exception is rethrown to the waiting caller by get().
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    Post([work = std::move(work), done] {
        try {
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool MainThreadQueue::ProcessPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Work runs outside the lock; anything posted while it runs waits for the next call.
        batch.swap(work_);
    }
    for (auto& work : batch) work();
    return !batch.empty();
}

void MainThreadQueue::WaitForWork(std::chrono::milliseconds maxWait) {
    std::unique_lock lock(mutex_);
    queued_.wait_for(lock, maxWait, [this] { return !work_.empty(); });
}

void MainThreadQueue::SetWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
}

namespace {
// Built before main() runs, so the main thread is the program's first thread, whichever thread
// happens to post first.
MainThreadQueue mainThreadQueue;
}  // namespace

MainThreadQueue& MainThread() { return mainThreadQueue; }

void ProcessMessages(std::chrono::milliseconds maxWait) {
    std::function<void(std::chrono::milliseconds)> pump;
    {
        std::lock_guard lock(pumpMutex);
        pump = messagePump;
    }
    if (pump) {
        pump(maxWait);
        return;
    }
    auto& queue = MainThread();
    // Waits only when nothing ran, then runs once whatever arrived or nothing when the time ran
    // out.
    if (!queue.ProcessPending()) {
        queue.WaitForWork(maxWait);
        queue.ProcessPending();
    }
}

void SetMessagePump(std::function<void(std::chrono::milliseconds)> pump) {
    std::lock_guard lock(pumpMutex);
    messagePump = std::move(pump);
}

}  // namespace platform
