#include "serverlink/ip_event.h"

#include <chrono>
#include <cstdio>

#include "platform/error.h"
#include "platform/main_thread_queue.h"
#include "platform/named_mutex.h"
#include "platform/process_event.h"
#include "platform/process_info.h"
#include "platform/scope_exit.h"
#include "platform/shared_memory.h"
#include "serverlink/foreign_events.h"
#include "serverlink/ipes_shared_data.h"
#include "serverlink/log_files.h"
#include "texts/failure_text.h"

namespace serverlink {
namespace {

using ipes::SharedData;

// Takes the channel lock; the guard returned releases it on every way out of its scope.
auto HoldLock(TIPEvent& channel) {
    channel.Lock();
    return platform::ScopeExit([&channel] { channel.Unlock(); });
}

}  // namespace

std::string TIPEvent::SharedBlockName(std::string_view suffix) { return "ZOP_IPC_SHAREDDATA_1" + std::string(suffix); }

std::string TIPEvent::LockName(std::string_view suffix) { return "ZOP_IPC_SHAREDDATA_1_MUTEX" + std::string(suffix); }

TIPEvent::TIPEvent(std::string_view suffix) : suffix_(suffix) {
    try {
        block_ = platform::SharedMemory::Open(SharedBlockName(suffix), ipes::kBlockSize);
        lock_ = platform::NamedMutex::Open(LockName(suffix));
        wakeEvent_ = platform::ProcessEvent::Create();
        targetWakeEvents_ = std::make_unique<ForeignEvents>();
        senderReplyEvents_ = std::make_unique<ForeignEvents>();
    } catch (const std::exception& error) {
        if (platform::IsCancel(error)) throw;  // the process is told to end: no failure of the channel
        throw platform::Error(std::string("Could not create IPES: ") + texts::FailureText(error));
    }
    // The receiver thread is created "suspended": it is started by the first registration.
}

TIPEvent::~TIPEvent() {
    try {
        SetTargetName("");
    } catch (...) {
        // the lock could not be taken: the record stays until a registration finds its owner gone
    }
    terminated_ = true;
    wakeEvent_->Set();
    if (thread_.joinable()) {
        // A synchronized delivery may be waiting for the main thread; when that is us, run it.
        while (!threadEnded_) {
            if (platform::MainThread().IsMainThread())
                platform::ProcessMessages(std::chrono::milliseconds(5));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }
}

void TIPEvent::Lock() {
    platform::LockResult result;
    try {
        result = lock_->Lock(kLockBound);
    } catch (const platform::Error& error) {
        if (platform::IsCancel(error)) throw;  // the process is told to end: no failure of the channel
        throw platform::Error("Could not lock IPES");
    }
    if (result == platform::LockResult::OwnerDied) {
        lock_->Unlock();  // granted, but not plain success: never leave it held
        throw platform::Error("Could not lock IPES");
    }
}

void TIPEvent::Unlock() { lock_->Unlock(); }

void TIPEvent::SetOnEvent(TIPEventHandler handler) {
    std::lock_guard guard(memberMutex_);
    onEvent_ = std::move(handler);
}

std::string TIPEvent::TargetName() const {
    std::lock_guard guard(memberMutex_);
    return targetName_;
}

void TIPEvent::SetTargetName(std::string_view name) {
    if (name.size() > ipes::kNameSize) throw platform::Error("Target name too long");
    SharedData data(block_->Data());
    {
        auto guard = HoldLock(*this);
        if (slot_ >= 0) data.FreeTarget(slot_);
        slot_ = -1;
        if (!name.empty()) {
            for (int t = 0; t < ipes::kTargetCount; ++t) {
                unsigned char* record = data.Target(t);
                if (ipes::SameTargetName(data.TargetName(t), name) &&
                    !platform::ProcessIsRunning(ipes::ReadU32(record + ipes::kProcessId)))
                    data.FreeTarget(t);  // its receiver has ended
                if (data.TargetFree(t)) {
                    data.SetTargetName(t, name);
                    ipes::WriteU32(record + ipes::kProcessId, platform::CurrentProcessId());
                    ipes::WriteU32(record + ipes::kWakeEvent, wakeEvent_->Token());
                    slot_ = t;
                    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
                    break;
                }
            }
        }
    }
    if (!name.empty() && slot_ == -1) {
        std::lock_guard member(memberMutex_);
        targetName_.clear();
        throw platform::Error("No more space for targets");
    }
    std::lock_guard member(memberMutex_);
    targetName_ = std::string(name);
}

void TIPEvent::SendEvent(std::string_view target, std::int32_t eventNo) {
    std::int32_t value1 = 0, value2 = 0;
    std::string text;
    SendEvent(target, eventNo, value1, value2, text);
}

TIPEvent::ReplyEvent TIPEvent::TakeReplyEvent() {
    {
        std::lock_guard guard(replyMutex_);
        if (!idleReplies_.empty()) {
            ReplyEvent reply = std::move(idleReplies_.back());
            idleReplies_.pop_back();
            return reply;
        }
    }
    return platform::ProcessEvent::Create();
}

void TIPEvent::SendEvent(std::string_view target, std::int32_t eventNo, std::int32_t& value1, std::int32_t& value2,
                         std::string& text) {
    (void)text;  // not carried across processes
    SharedData data(block_->Data());
    // The reply event is had before the lock is taken, to keep the lock short. It goes back for
    // later sends unless it was handed out and not answered: a late answer may still set it.
    ReplyEvent reply = TakeReplyEvent();
    const std::uint32_t replyHandle = reply->Token();
    bool reusable = true;
    platform::ScopeExit keep([this, &reply, &reusable] {
        if (!reusable) return;
        std::lock_guard guard(replyMutex_);
        idleReplies_.push_back(std::move(reply));
    });
    std::uint32_t targetProcess = 0, targetWake = 0;
    int channel = -1;
    {
        auto guard = HoldLock(*this);
        int t = 0;
        if (!target.empty()) {
            for (; t < ipes::kTargetCount; ++t)
                if (ipes::SameTargetName(data.TargetName(t), target)) break;
        }
        if (target.empty() || t == ipes::kTargetCount) throw platform::Error("Target not found");
        targetProcess = ipes::ReadU32(data.Target(t) + ipes::kProcessId);
        targetWake = ipes::ReadU32(data.Target(t) + ipes::kWakeEvent);
        for (int c = 0; c < ipes::kChannelCount; ++c) {
            if (data.ChannelBusy(c) == 0) {
                channel = c;
                break;
            }
        }
        if (channel < 0) throw platform::Error("No channels avaliable");
        data.SetChannelBusy(channel, 1);
        unsigned char* record = data.Channel(channel);
        ipes::WriteU32(record + ipes::kSenderProcessId, platform::CurrentProcessId());
        ipes::WriteU32(record + ipes::kReplyEvent, replyHandle);
        reusable = false;  // handed out: only its answer makes it reusable
        ipes::WriteI32(record + ipes::kTargetIndex, t);
        ipes::WriteI32(record + ipes::kEventNo, eventNo);
        ipes::WriteI32(record + ipes::kValue2, value2);
        ipes::WriteI32(record + ipes::kValue1, value1);
    }
    // From here on the channel is ours until we free it, whichever way the send ends.
    platform::ScopeExit release([&data, channel] { data.SetChannelBusy(channel, 0); });
    targetWakeEvents_->Set(targetProcess, targetWake);
    // Not ended by a termination signal: once the target has the event, its answer is awaited (within
    // the bound), or a sender that gave up would free the channel under an event not yet read, and a
    // server told "before" would never hear "after".
    if (!reply->Wait(responseTimeoutMs_)) throw platform::Error("Wait for target response failed");
    reusable = true;
    // The receiver wrote the values before it set our reply event.
    const unsigned char* record = data.Channel(channel);
    value2 = ipes::ReadI32(record + ipes::kValue2);
    value1 = ipes::ReadI32(record + ipes::kValue1);
}

void TIPEvent::Execute() {
    try {
        while (!terminated_) {
            wakeEvent_->Wait(-1);
            if (terminated_) break;
            if (slot_ >= 0) DrainRequests();  // a wake-up while unregistered is ignored
        }
    } catch (...) {
        // The system shows a message box here; a process without a desktop says it on stderr.
        std::fputs("Error at TIPEvent.Execute\n", stderr);
        std::fflush(stderr);
    }
    threadEnded_ = true;
}

void TIPEvent::DrainRequests() {
    SharedData data(block_->Data());
    while (!terminated_) {
        int channel = -1;
        std::uint32_t senderProcess = 0, replyHandle = 0;
        {
            auto guard = HoldLock(*this);
            const int slot = slot_;
            for (int c = 0; c < ipes::kChannelCount && slot >= 0; ++c) {
                unsigned char* record = data.Channel(c);
                if (data.ChannelBusy(c) != 0 && ipes::ReadI32(record + ipes::kTargetIndex) == slot) {
                    channel = c;
                    receivedEventNo_ = ipes::ReadI32(record + ipes::kEventNo);
                    receivedValue2_ = ipes::ReadI32(record + ipes::kValue2);
                    receivedValue1_ = ipes::ReadI32(record + ipes::kValue1);
                    senderProcess = ipes::ReadU32(record + ipes::kSenderProcessId);
                    replyHandle = ipes::ReadU32(record + ipes::kReplyEvent);
                    ipes::WriteI32(record + ipes::kTargetIndex, -1);
                    break;
                }
            }
        }
        if (channel < 0) return;
        Deliver();
        auto guard = HoldLock(*this);
        unsigned char* record = data.Channel(channel);
        // Answer only the send we took: if its sender timed out and a newer send claimed the
        // record, the sender process or the reply event differs (or the record is free or
        // addressed again), and the late answer is dropped.
        if (data.ChannelBusy(channel) != 0 && ipes::ReadI32(record + ipes::kTargetIndex) == -1 &&
            ipes::ReadU32(record + ipes::kSenderProcessId) == senderProcess &&
            ipes::ReadU32(record + ipes::kReplyEvent) == replyHandle) {
            ipes::WriteI32(record + ipes::kValue2, receivedValue2_);
            ipes::WriteI32(record + ipes::kValue1, receivedValue1_);
            senderReplyEvents_->Set(senderProcess, replyHandle);
        }
    }
}

void TIPEvent::Deliver() {
    if (synchronized_)
        platform::MainThread().PostAndWait([this] { DoEvent(); });
    else
        DoEvent();
}

void TIPEvent::DoEvent() {
    TIPEventHandler handler;
    {
        std::lock_guard guard(memberMutex_);
        handler = onEvent_;
    }
    if (!handler) return;  // answered with the values unchanged
    try {
        handler(this, receivedEventNo_, receivedValue1_, receivedValue2_, text_);
    } catch (const std::exception& error) {
        WriteLog("!ERROR_TIPEVENT MSG=" + std::to_string(receivedEventNo_) + ":" + texts::FailureText(error), "");
    } catch (...) {
        WriteLog("!ERROR_TIPEVENT MSG=" + std::to_string(receivedEventNo_) + ":", "");
    }
}

}  // namespace serverlink
