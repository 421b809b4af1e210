#pragma once
// Hand-offs from worker threads to the main thread: a worker posts work and may wait until the main
// thread has run it; the main thread runs what is queued whenever it processes its messages.
// A desktop event loop drives it through the wake-up hook; without one, ProcessMessages waits on it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class MainThreadQueue {
public:
    MainThreadQueue();

    // Any thread: queue work for the main thread.
    void Post(std::function<void()> work);
    // Worker threads: queue work and return once the main thread has run it (run at once when the
    // caller is the main thread itself).
    void PostAndWait(std::function<void()> work);

    // Main thread: run everything queued so far; false when nothing was queued.
    bool ProcessPending();
    // Main thread: wait until work is queued or the time is up.
    void WaitForWork(std::chrono::milliseconds maxWait);

    // Called (from any thread) after each post, so that an event loop can schedule ProcessPending.
    void SetWakeup(std::function<void()> wakeup);

    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> work_;
    std::function<void()> wakeup_;
    std::thread::id mainThread_;
};

// The process's queue; its main thread is the thread that started the program.
MainThreadQueue& MainThread();

// Keeps the program's messages moving for at most maxWait: by default it waits on the main-thread
// queue and runs what arrives; a desktop front end installs its own event-loop step instead.
void ProcessMessages(std::chrono::milliseconds maxWait);
void SetMessagePump(std::function<void(std::chrono::milliseconds)> pump);

}  // namespace platform
