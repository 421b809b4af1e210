/*
 * Tests the queue that runs work on the main thread. A worker's PostAndWait blocks until the main
 * thread, pumping ProcessMessages, has run the work. An exception thrown by that work is rethrown
 * in the worker.
 */
#include "platform/main_thread_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(MainThreadQueue, WorkersHandWorkToTheMainThreadAndWait) {
    auto& queue = platform::MainThread();
    EXPECT_TRUE(queue.IsMainThread());
    std::thread::id ranOn;
    bool workerSawResult = false;
    int value = 0;
    std::thread worker([&] {
        queue.PostAndWait([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        workerSawResult = value == 42;  // PostAndWait returns only after the work ran
        try {
            queue.PostAndWait([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error&) {
            value = -1;  // the handler's error comes back to the worker
        }
    });
    while (value != -1) platform::ProcessMessages(std::chrono::milliseconds(30));
    // The main loop pumped until the worker's catch set -1, so both posts have run.
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(workerSawResult);
}

TEST(MainThreadQueue, WorkQueuedFromTheMainThreadRunsAtOnce) {
    bool ran = false;
    // Called from the main thread, the work runs inside PostAndWait with no pumping.
    platform::MainThread().PostAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
