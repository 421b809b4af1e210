#pragma once
// TIPEvent (unit zopIPES): the inter-process event channel. Any instance sends a numbered event
// with two 32-bit values to a receiver registered under a name and waits for its answer; an
// instance given a TargetName also receives, on a thread of its own.
//
// All instances of all processes of the user meet in the shared block "ZOP_IPC_SHAREDDATA_1" +
// suffix (ipes_shared_data.h), guarded by the named mutex "ZOP_IPC_SHAREDDATA_1_MUTEX" + suffix.
// The unnamed events are platform::ProcessEvents: the 32-bit "handle" in the block is the event's
// token, which another process duplicates (Windows) or opens by name (POSIX). An instance keeps the events it has
// opened (foreign_events.h) and its idle reply events, so that a send opens and creates nothing once the first has gone
// through.
//
// Choices left open by the system, and made here:
// - a TargetName longer than 36 characters is refused ("Target name too long") and changes
//   nothing; a send to such a name finds no target;
// - a send to the empty name fails at once with "Target not found";
// - construction throws platform::Error "Could not create IPES: ..." when the block, the lock or
//   the wake event cannot be made;
// - a lock whose owner ended while holding it is released again before "Could not lock IPES" is
//   raised, so it never stays held; the next Lock succeeds;
// - a late answer: the receiver answers only when, under the lock, the channel is still claimed by
//   the very send it took (same sender process, same reply event, TargetIndex still -1); every
//   send has a reply event that no other send in progress has, and one whose send failed is
//   closed, never used again; so a newer send's record is never written or signalled. A reply
//   event serves a later send only after its answer was taken, and a receiver answers a send once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {
class SharedMemory;
class NamedMutex;
class ProcessEvent;
}  // namespace platform

namespace serverlink {

class ForeignEvents;
class TIPEvent;
using TIPEventHandler = std::function<void(TIPEvent* sender, std::int32_t eventNo, std::int32_t& value1,
                                           std::int32_t& value2, std::string& text)>;

class TIPEvent {
public:
    static constexpr int kResponseTimeoutMs = 60000;
    // The channel lock is held for a few reads and writes of the block: one held longer than this
    // belongs to a stuck process, and Lock fails ("Could not lock IPES") rather than wait for it.
    static constexpr std::chrono::milliseconds kLockBound{10000};

    explicit TIPEvent(std::string_view suffix = "");
    virtual ~TIPEvent();
    TIPEvent(const TIPEvent&) = delete;
    TIPEvent& operator=(const TIPEvent&) = delete;

    // Registers under name (after giving up any record held); the empty name only gives it up.
    // Throws "No more space for targets", "Target name too long", "Could not lock IPES".
    void SetTargetName(std::string_view name);
    std::string TargetName() const;

    // The short form: values 0 and 0, the answer discarded. Returns once the target answered.
    void SendEvent(std::string_view target, std::int32_t eventNo);
    // The full form: waits up to 60 000 ms for the answer, a termination signal notwithstanding (the
    // wait for the channel's lock ends with TerminationError); value1 and value2 come back as the
    // receiver left them, text is not transmitted.
    void SendEvent(std::string_view target, std::int32_t eventNo, std::int32_t& value1, std::int32_t& value2,
                   std::string& text);

    // Waits at most kLockBound; a termination signal during the wait throws TerminationError
    // (platform/termination_watch.h).
    void Lock();
    void Unlock();

    // Handler for received events; settable before or after registration, from any thread.
    void SetOnEvent(TIPEventHandler handler);
    // False: OnEvent runs on the receiver thread. True: on the main thread, handed over through
    // platform::MainThread() (main_thread_queue.h), while the receiver thread waits.
    void SetSynchronized(bool synchronized) { synchronized_ = synchronized; }
    bool Synchronized() const { return synchronized_; }

    int Slot() const { return slot_; }
    const std::string& Suffix() const { return suffix_; }
    bool ReceiverStarted() const { return thread_.joinable(); }

    // Tests only: the program always waits kResponseTimeoutMs.
    void SetResponseTimeoutForTesting(int milliseconds) { responseTimeoutMs_ = milliseconds; }

    // The names of the channel's objects for a suffix.
    static std::string SharedBlockName(std::string_view suffix);
    static std::string LockName(std::string_view suffix);

protected:
    // Delivery: calls OnEvent; an exception it raises is logged (log with the empty name) as
    // "!ERROR_TIPEVENT MSG=<event number>:<message>" and the request is still answered.
    virtual void DoEvent();

private:
    using ReplyEvent = std::unique_ptr<platform::ProcessEvent>;
    ReplyEvent TakeReplyEvent();
    void Execute();
    void DrainRequests();
    void Deliver();

    std::unique_ptr<platform::SharedMemory> block_;
    std::unique_ptr<platform::NamedMutex> lock_;
    std::int32_t receivedEventNo_ = 0;
    std::int32_t receivedValue2_ = 0;
    std::int32_t receivedValue1_ = 0;
    std::string text_;
    std::atomic<int> slot_{-1};
    std::unique_ptr<platform::ProcessEvent> wakeEvent_;
    std::unique_ptr<ForeignEvents> targetWakeEvents_;   // set by this instance's sends
    std::unique_ptr<ForeignEvents> senderReplyEvents_;  // set by the receiver thread's answers
    std::mutex replyMutex_;                             // guards idleReplies_ between sending threads
    std::vector<ReplyEvent> idleReplies_;               // reply events whose sends were answered
    std::string targetName_;
    mutable std::mutex memberMutex_;  // guards targetName_ and onEvent_ between threads
    TIPEventHandler onEvent_;
    // The stop event: a flag and a set of the wake event, since one thread cannot wait for two
    // POSIX events at once.
    std::atomic<bool> terminated_{false};
    std::atomic<bool> threadEnded_{false};
    std::atomic<bool> synchronized_{false};
    std::string suffix_;
    std::thread thread_;
    int responseTimeoutMs_ = kResponseTimeoutMs;
};

}  // namespace serverlink
