// The event channel across real processes: zop-server-sim and forked children.

#include "serverlink/ip_event.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "channel_test_support.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/main_thread_queue.h"
#include "platform/named_event.h"
#include "platform/posix/process_event_name.h"
#include "platform/process_info.h"
#include "serverlink/ipes_shared_data.h"
#include "test_support.h"
#include "texts/failure_text.h"

using namespace channel_testing;
using serverlink::TIPEvent;
namespace ipes = serverlink::ipes;

namespace {

// The simulator registers under this name when started without --target, as the default-channel
// test's first output line shows.
const std::string kServer = "QUENDREL/ZOP_SERVER/1.0";

// The exception text of an action, or "" when it returned.
std::string ErrorOf(const std::function<void()>& action) {
    // Only platform::Error is caught; any other exception propagates and fails the test.
    try {
        action();
    } catch (const platform::Error& error) {
        // FailureText gives the message that the tests compare, such as "Target not found".
        return texts::FailureText(error);
    }
    return "";
}

// A child's send: retried while the target is not there yet, then "ok v1 v2" or the error text.
std::string SendFromChild(const std::string& suffix, const std::string& target, std::int32_t eventNo,
                          std::int32_t value1, std::int32_t value2) {
    // Retrying for up to 10 seconds lets a child be forked before its receiver registers; every
    // other error, or the deadline, ends the loop.
    TIPEvent channel(suffix);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Fresh copies on each try, because SendEvent writes the handler's answer back into them
        // and the reported values must come from the last attempt.
        std::int32_t v1 = value1, v2 = value2;
        std::string text = "child text";
        std::string error = ErrorOf([&] { channel.SendEvent(target, eventNo, v1, v2, text); });
        if (error == "Target not found" && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!error.empty()) return error;
        // The text is reported as well, so callers can check that it comes back unchanged.
        return "ok " + std::to_string(v1) + " " + std::to_string(v2) + " " + text;
    }
}

// A server killed just after it answered may still have held the lock (it looks for more requests
// under it): the next taker gets "Could not lock IPES" once, by design. Takes that once.
void TakeLockLeftByTheKilled(TIPEvent& channel) {
    // One Lock attempt: when it succeeds, the lock is released again; when it fails, that one
    // failure was the expected one, and later Lock calls succeed.
    if (ErrorOf([&] { channel.Lock(); }).empty()) channel.Unlock();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With no receiver registered, the send fails without waiting out a response time-out and claims
// no channel.
TEST(IPEventTest, SendToNobodyFailsAtOnce) {
    std::string suffix = UniqueSuffix();
    TIPEvent channel(suffix);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent(kServer, 20000); }), "Target not found");
    EXPECT_LT(SecondsSince(start), 1.0);
    auto block = OpenBlock(suffix);
    EXPECT_EQ(BusyChannels(*block), 0);
    // An instance that only sends never starts a receiving thread.
    EXPECT_FALSE(channel.ReceiverStarted());
}

TEST(IPEventTest, TheToolsTwoEventsReachTheServerOnTheDefaultChannel) {
    Simulator sim({});
    ASSERT_TRUE(sim.WaitForLine("registered QUENDREL/ZOP_SERVER/1.0"));
    {
        // The default-constructed channel uses the empty suffix, which is the one the simulator
        // uses without --suffix.
        TIPEvent channel;  // empty suffix, as the backup tool creates it
        channel.SendEvent(kServer, 20000);
        channel.SendEvent(kServer, 20001);
    }
    EXPECT_EQ(sim.Stop(), 0);
    auto lines = sim.Lines();
    // Four lines in order: the registration, the two events, and "stopped" after SIGTERM; exit
    // code 0 shows that the simulator ended normally.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "event 20000 0 0");
    EXPECT_EQ(lines[2], "event 20001 0 0");
    EXPECT_EQ(lines[3], "stopped");
}

TEST(IPEventTest, ValuesComeBackChangedByTheHandlerAndTextUnchanged) {
    std::string suffix = UniqueSuffix();
    // --set-values makes the simulator's handler overwrite both values with 7 and -1.
    Simulator sim({"--suffix", suffix, "--set-values", "7,-1"});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    TIPEvent channel(suffix);
    std::int32_t value1 = 3, value2 = 4;
    std::string text = "not carried";
    // The values come back by reference with the handler's changes, while the text is not carried
    // either way.
    channel.SendEvent(kServer, 42, value1, value2, text);
    EXPECT_EQ(value1, 7);
    EXPECT_EQ(value2, -1);
    EXPECT_EQ(text, "not carried");
    // The channel is free again once the answer has arrived.
    EXPECT_EQ(BusyChannels(*OpenBlock(suffix)), 0);
    sim.Stop();
    // The simulator prints the values as received, before its handler changed them.
    EXPECT_EQ(sim.Lines()[1], "event 42 3 4");
}

// Lookup ignores letter case but still compares the whole name, so a name that differs in the
// version part is not found.
TEST(IPEventTest, NamesMatchWithoutLetterCase) {
    std::string suffix = UniqueSuffix();
    Simulator sim({"--suffix", suffix, "--target", "quendrel/zop_server/1.0"});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    TIPEvent channel(suffix);
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent("QUENDREL/ZOP_SERVER/1.0", 1); }), "");
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent("QUENDREL/ZOP_SERVER/1.1", 1); }), "Target not found");
}

TEST(IPEventTest, AThirtySixCharacterNameIsStoredWithoutTerminatorAndMatches) {
    std::string suffix = UniqueSuffix();
    // 37 characters, one more than a record's name field holds.
    const std::string name = "abcdefghijklmnopqrstuvwxyz/0123456789";  // 37
    const std::string name36 = name.substr(0, 36);
    Simulator sim({"--suffix", suffix, "--target", name36});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    auto block = OpenBlock(suffix);
    ipes::SharedData data(block->Data());
    // The 36 name bytes fill record 0's field exactly, with no terminator, and the kProcessId
    // offset holds the simulator's process id.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.Target(0)), 36), name36);
    EXPECT_EQ(ipes::ReadU32(data.Target(0) + ipes::kProcessId), static_cast<std::uint32_t>(sim.Id()));
    TIPEvent channel(suffix);
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent(name36, 1); }), "");
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent(name, 1); }), "Target not found");
    // Matching uses the full stored length, so neither the longer name nor a 35-character prefix
    // finds the record.
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent(name36.substr(0, 35), 1); }), "Target not found");
}

TEST(IPEventTest, ALongerNameIsRefusedAndChangesNothing) {
    std::string suffix = UniqueSuffix();
    TIPEvent channel(suffix);
    channel.SetTargetName("first");
    // A name longer than 36 characters throws before anything changes, so the instance stays at
    // slot 0 under "first".
    EXPECT_EQ(ErrorOf([&] { channel.SetTargetName(std::string(37, 'x')); }), "Target name too long");
    EXPECT_EQ(channel.Slot(), 0);
    EXPECT_EQ(channel.TargetName(), "first");
}

TEST(IPEventTest, ElevenSendsInProgressAndTheTwelfthRefused) {
    std::string suffix = UniqueSuffix();
    std::vector<std::unique_ptr<Child>> senders;
    for (int i = 0; i < 11; ++i)
        senders.push_back(std::make_unique<Child>([=] { return SendFromChild(suffix, kServer, 100 + i, i, -i); }));
    // The simulator starts after the eleven children, which are retrying "Target not found"
    // meanwhile; its first handler sleeps 1.5 s, so the senders pile up.
    Simulator sim({"--suffix", suffix, "--first-delay-ms", "1500"});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    auto block = OpenBlock(suffix);
    // Waits until all eleven senders hold a channel, which is every channel, before the twelfth
    // send is tried.
    ASSERT_TRUE(WaitUntil([&] { return BusyChannels(*block) == 11; }));
    TIPEvent channel(suffix);
    // The twelfth send fails at once instead of waiting for a channel.
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent(kServer, 1); }), "No channels avaliable");
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(senders[static_cast<std::size_t>(i)]->Result(),
                  "ok " + std::to_string(i) + " " + std::to_string(-i) + " child text");
    EXPECT_EQ(BusyChannels(*block), 0);
    EXPECT_EQ(ErrorOf([&] { channel.SendEvent(kServer, 1); }), "");  // a failed send left the instance usable
}

// The simulator takes record 0 and twenty local instances take records 1 to 20, so a further name
// has no record left.
TEST(IPEventTest, TheTwentySecondRegistrationIsRefused) {
    std::string suffix = UniqueSuffix();
    Simulator sim({"--suffix", suffix, "--target", "R0"});
    ASSERT_TRUE(sim.WaitForLine("registered R0 slot 0"));
    std::vector<std::unique_ptr<TIPEvent>> receivers;
    for (int i = 1; i < 21; ++i) {
        receivers.push_back(std::make_unique<TIPEvent>(suffix));
        receivers.back()->SetTargetName("R" + std::to_string(i));
        EXPECT_EQ(receivers.back()->Slot(), i);
    }
    TIPEvent last(suffix);
    EXPECT_EQ(ErrorOf([&] { last.SetTargetName("R21"); }), "No more space for targets");
    // A refused registration leaves the instance unregistered, with slot -1 and an empty name.
    EXPECT_EQ(last.Slot(), -1);
    EXPECT_EQ(last.TargetName(), "");
    // Giving a record back makes room again.
    receivers[4]->SetTargetName("");
    last.SetTargetName("R21");
    // Clearing R5's name freed record 5, the lowest free one, and the next registration takes it.
    EXPECT_EQ(last.Slot(), 5);
}

TEST(IPEventTest, AServerKilledAloneOnItsChannelLeavesNothingToWaitFor) {
    std::string suffix = UniqueSuffix();
    Simulator sim({"--suffix", suffix, "--target", "Server"});
    ASSERT_TRUE(sim.WaitForLine("registered Server slot 0"));
    ::kill(sim.Id(), SIGKILL);
    // The process is already dead, so Stop only collects its remaining output and reaps it.
    sim.Stop();
    // Nobody else had the block open: the next sender finds it new, and fails at once.
    TIPEvent sender(suffix);
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Server", 1); }), "Target not found");
}

TEST(IPEventTest, ADeadReceiversRecordIsReclaimed) {
    std::string suffix = UniqueSuffix();
    auto block = OpenBlock(suffix);  // held on: the block outlives the receiver with its record
    Simulator sim({"--suffix", suffix, "--target", "Server"});
    ASSERT_TRUE(sim.WaitForLine("registered Server slot 0"));
    ::kill(sim.Id(), SIGKILL);
    sim.Stop();
    ipes::SharedData data(block->Data());
    EXPECT_EQ(data.TargetName(0), "Server");  // the record outlived its receiver
    // The killed receiver left its wake event behind; taking its name over and closing it removes it.
    platform::NamedEvent::Create(platform::posix::ProcessEventName(ipes::ReadU32(data.Target(0) + ipes::kProcessId),
                                                                   ipes::ReadU32(data.Target(0) + ipes::kWakeEvent)));
    // Nobody answers for it: the send ends by the time-out and frees its channel.
    TIPEvent sender(suffix);
    // 200 ms instead of the normal response time-out, so the unanswered send fails quickly.
    sender.SetResponseTimeoutForTesting(200);
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Server", 1); }), "Wait for target response failed");
    EXPECT_EQ(BusyChannels(*block), 0);
    TIPEvent other(suffix);
    other.SetTargetName("Other");
    EXPECT_EQ(other.Slot(), 1);  // a different name does not reclaim it
    TIPEvent successor(suffix);
    // The same name in other letter case takes over the dead owner's record 0 and writes this
    // process's id into it.
    successor.SetTargetName("SERVER");
    EXPECT_EQ(successor.Slot(), 0);
    EXPECT_EQ(ipes::ReadU32(data.Target(0) + ipes::kProcessId), platform::CurrentProcessId());
    // The first sender now reaches the successor in this process, whose receiver has no handler
    // but still answers.
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Server", 1); }), "");
}

// A sender keeps the target's wake event open between sends: when the server ends and another
// takes its record, the next send must wake the new one.
class ReplacedServerTest : public testing::TestWithParam<int> {};

// The parameter is the signal that ends the first server.
TEST_P(ReplacedServerTest, TheNextSendReachesTheServerThatTookTheRecord) {
    std::string suffix = UniqueSuffix();
    auto block = OpenBlock(suffix);  // held on: a killed server's record outlives it
    TIPEvent sender(suffix);
    Simulator first({"--suffix", suffix, "--target", "Server"});
    ASSERT_TRUE(first.WaitForLine("registered Server slot 0"));
    // This first successful send is what leaves the sender holding the first server's wake event.
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Server", 1); }), "");
    ::kill(first.Id(), GetParam());
    first.Stop();
    // A killed server may have died holding the lock, so the stale lock is cleared before the
    // second server registers.
    TakeLockLeftByTheKilled(sender);
    Simulator second({"--suffix", suffix, "--target", "Server"});
    ASSERT_TRUE(second.WaitForLine("registered Server slot 0"));
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Server", 2); }), "");
    second.Stop();
    // The second server's first event line is event 2, so the send reached the second server and
    // not the first server's kept event.
    EXPECT_EQ(second.Lines()[1], "event 2 0 0");
}

// Runs once with SIGTERM, where the server frees its record, and once with SIGKILL, where the
// record is left behind.
INSTANTIATE_TEST_SUITE_P(EndedBy, ReplacedServerTest, testing::Values(SIGTERM, SIGKILL));

// Models process id reuse: a new event is created under the dead server's process id and wake
// handle while its record stays unchanged.
TEST(IPEventTest, AKeptWakeEventOfAKilledServerNeverStandsInForANewEventOfItsName) {
    std::string suffix = UniqueSuffix();
    auto block = OpenBlock(suffix);
    ipes::SharedData data(block->Data());
    TIPEvent sender(suffix);
    Simulator sim({"--suffix", suffix, "--target", "Server"});
    ASSERT_TRUE(sim.WaitForLine("registered Server slot 0"));
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Server", 1); }), "");  // its wake event is kept now
    ::kill(sim.Id(), SIGKILL);
    sim.Stop();
    TakeLockLeftByTheKilled(sender);
    // A new process with the same id and handle makes its wake event under the dead one's name,
    // and the record reads as it did.
    auto successor = platform::NamedEvent::Create(platform::posix::ProcessEventName(
        ipes::ReadU32(data.Target(0) + ipes::kProcessId), ipes::ReadU32(data.Target(0) + ipes::kWakeEvent)));
    // Nobody answers for the dead server, so a short time-out ends the send.
    sender.SetResponseTimeoutForTesting(200);
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Server", 2); }), "Wait for target response failed");
    // Wait(0) returning true shows that the send signalled the event now living under that name.
    EXPECT_TRUE(successor->Wait(0));  // woken, not the dead server's leftover
}

// The handler writes value1 plus eventNo into value2, so each answer shows which send it belongs
// to: thread 2000 sending i=5 expects 2005, and any mix-up between the two threads counts as
// wrong.
TEST(IPEventTest, SendsFromTwoThreadsOfOneInstanceEachGetTheirOwnAnswer) {
    std::string suffix = UniqueSuffix();
    TIPEvent receiver(suffix);
    receiver.SetOnEvent([](TIPEvent*, std::int32_t eventNo, std::int32_t& value1, std::int32_t& value2, std::string&) {
        value2 = value1 + eventNo;
    });
    receiver.SetTargetName("Adder");
    // The sending instance lives in a forked child, while the receiver stays in this process.
    Child child([&] {
        TIPEvent sender(suffix);
        std::atomic<int> wrong{0};
        auto sendMany = [&](std::int32_t eventNo) {
            for (std::int32_t i = 0; i < 300; ++i) {
                std::int32_t value1 = i, value2 = 0;
                std::string text;
                sender.SendEvent("Adder", eventNo, value1, value2, text);
                if (value1 != i || value2 != i + eventNo) ++wrong;
            }
        };
        std::thread other(sendMany, 1000);
        sendMany(2000);
        other.join();
        return "wrong " + std::to_string(wrong.load());
    });
    EXPECT_EQ(child.Result(), "wrong 0");
}

TEST(IPEventTest, ALiveReceiverOfTheSameNameIsLeftAloneAndTheLowerIndexAnswers) {
    std::string suffix = UniqueSuffix();
    std::atomic<int> first{0}, second{0};
    TIPEvent a(suffix), b(suffix);
    a.SetOnEvent([&](TIPEvent*, std::int32_t, std::int32_t&, std::int32_t&, std::string&) { ++first; });
    b.SetOnEvent([&](TIPEvent*, std::int32_t, std::int32_t&, std::int32_t&, std::string&) { ++second; });
    a.SetTargetName("Twin");
    // Registering a name that a live receiver already holds does not take over its record; it
    // takes the next free one.
    b.SetTargetName("Twin");
    EXPECT_EQ(a.Slot(), 0);
    EXPECT_EQ(b.Slot(), 1);
    // A send to a shared name goes to the record with the lower index, so only a's handler runs.
    Child child([&] { return SendFromChild(suffix, "Twin", 5, 0, 0); });
    EXPECT_EQ(child.Result(), "ok 0 0 child text");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(IPEventTest, FiveSendsBeforeOneWakeUpAreAllAnsweredInChannelOrder) {
    std::string suffix = UniqueSuffix();
    Simulator sim({"--suffix", suffix, "--first-delay-ms", "1500"});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    auto block = OpenBlock(suffix);
    ipes::SharedData data(block->Data());
    // The first send keeps the receiver busy in its handler ...
    std::vector<std::unique_ptr<Child>> senders;
    senders.push_back(std::make_unique<Child>([=] { return SendFromChild(suffix, kServer, 100, 0, 0); }));
    // The code takes a target index of -1 on channel 0 to mean that the receiver has picked up the
    // first request and is inside its handler.
    ASSERT_TRUE(WaitUntil([&] { return ipes::ReadI32(data.Channel(0) + ipes::kTargetIndex) == -1; }));
    // ... while five more claim channels 1 to 5, in this order, and set its wake event five times.
    for (int i = 1; i <= 5; ++i) {
        senders.push_back(std::make_unique<Child>([=] { return SendFromChild(suffix, kServer, i, i, 0); }));
        // Each sender is forked only once the previous one holds its channel, so channel numbers
        // follow send order.
        ASSERT_TRUE(WaitUntil([&] { return BusyChannels(*block) == i + 1; }));
    }
    for (auto& sender : senders) EXPECT_EQ(sender->Result().substr(0, 2), "ok");
    sim.Stop();
    auto lines = sim.Lines();
    // Eight lines: the registration, event 100, events 1 to 5 in channel order, and "stopped"; one
    // wake-up is enough to serve all queued channels.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "event 100 0 0");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i + 1)],
                  "event " + std::to_string(i) + " " + std::to_string(i) + " 0");
}

TEST(IPEventTest, ARaisingHandlerIsStillAnsweredAndLogged) {
    std::string suffix = UniqueSuffix();
    // With --fail 20000, the simulator's handler raises for that event, and the environment
    // variables send its log into a temporary folder.
    testing_support::TemporaryFolder logs;
    Simulator sim({"--suffix", suffix, "--fail", "20000", "--set-values", "1,2"},
                  {{"FABRANO_LOG_LEVEL", "1"}, {"FABRANO_LOG_FOLDER", logs.Path()}});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    TIPEvent channel(suffix);
    std::int32_t value1 = 10, value2 = 20;
    std::string text;
    channel.SendEvent(kServer, 20000, value1, value2, text);
    EXPECT_EQ(value1, 10);  // raised before changing them: answered with the values as they stood
    EXPECT_EQ(value2, 20);
    channel.SendEvent(kServer, 20001, value1, value2, text);
    // The other event runs normally and gets the set values.
    EXPECT_EQ(value1, 1);
    sim.Stop();
    auto files = testing_support::FolderNames(logs.Path());
    ASSERT_EQ(files.size(), 1u);
    // Exactly one log file, whose name begins with the program name and a log prefix.
    EXPECT_EQ(files[0].rfind("zop-server-simlog_", 0), 0u);
    std::string log = testing_support::ReadFile(logs / files[0]);
    // The logged line carries the event number and the handler's exception text and ends in CRLF;
    // event 20001, handled without error, leaves no trace in the log.
    EXPECT_NE(log.find(" !ERROR_TIPEVENT MSG=20000:simulated failure of event 20000\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("20001"), std::string::npos);
}

TEST(IPEventTest, AReceiverWithoutHandlerAnswersWithTheValuesUnchanged) {
    std::string suffix = UniqueSuffix();
    // The child is forked before the receiver exists and retries until it registers; a receiver
    // without a handler returns the values as they were sent.
    Child child([&] { return SendFromChild(suffix, "Plain", 9, 5, 6); });
    TIPEvent receiver(suffix);
    receiver.SetTargetName("Plain");
    EXPECT_EQ(child.Result(), "ok 5 6 child text");
}

TEST(IPEventTest, ASuffixGivesASeparateChannel) {
    std::string suffixA = UniqueSuffix(), suffixB = UniqueSuffix();
    Simulator sim({"--suffix", suffixA});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    TIPEvent onA(suffixA), onB(suffixB);
    EXPECT_EQ(ErrorOf([&] { onB.SendEvent(kServer, 1); }), "Target not found");
    EXPECT_EQ(ErrorOf([&] { onA.SendEvent(kServer, 1); }), "");
    // Both object names append the suffix to fixed prefixes, so each suffix gets its own block and
    // lock.
    EXPECT_EQ(TIPEvent::SharedBlockName("X"), "ZOP_IPC_SHAREDDATA_1X");
    EXPECT_EQ(TIPEvent::LockName("X"), "ZOP_IPC_SHAREDDATA_1_MUTEXX");
    // The objects are private to the user: the id in the name, mode 0600.
    std::string blockFile = "/dev/shm" + platform::SystemObjectName("shm", TIPEvent::SharedBlockName(suffixA));
    EXPECT_NE(blockFile.find("." + std::to_string(::getuid()) + "."), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(blockFile.c_str(), &info), 0) << blockFile;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The size is checked as a fixed number, so any change to the block layout shows up here.
    EXPECT_EQ(info.st_size, 1441);
}

TEST(IPEventTest, ALateAnswerNeverReachesANewerSendOfTheSameChannel) {
    std::string suffix = UniqueSuffix();
    // The slow simulator answers after 800 ms, which is past the sender's 200 ms time-out.
    Simulator sim({"--suffix", suffix, "--target", "Slow", "--delay-ms", "800", "--set-values", "99,99"});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    TIPEvent fast(suffix);
    fast.SetOnEvent([](TIPEvent*, std::int32_t, std::int32_t& value1, std::int32_t& value2, std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        value1 += 4;
        value2 += 4;
    });
    fast.SetTargetName("Fast");
    TIPEvent sender(suffix);
    sender.SetResponseTimeoutForTesting(200);
    // This send gives up while its channel record is still awaited by the slow receiver.
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Slow", 1); }), "Wait for target response failed");
    // The same channel record goes to the next send, which the slow receiver answers meanwhile.
    sender.SetResponseTimeoutForTesting(TIPEvent::kResponseTimeoutMs);
    std::int32_t value1 = 1, value2 = 2;
    std::string text;
    auto start = std::chrono::steady_clock::now();
    // The second send on the same channel record goes to a receiver that takes 1.5 s, so the slow
    // answer arrives while this send waits.
    sender.SendEvent("Fast", 2, value1, value2, text);
    EXPECT_GE(SecondsSince(start), 1.4);  // not woken by the late answer
    EXPECT_EQ(value1, 5);                 // and its values were not overwritten
    EXPECT_EQ(value2, 6);
    sim.Stop();
    // The slow receiver did handle event 1, so its late answer really came during the second send.
    EXPECT_EQ(sim.Lines()[1], "event 1 0 0");
}

TEST(IPEventTest, ALockWhoseOwnerDiedIsNeverLeftHeld) {
    std::string suffix = UniqueSuffix();
    TIPEvent channel(suffix);
    Child child([&] {
        auto* dying = new TIPEvent(suffix);  // never destroyed: its destructor would take the lock
        dying->Lock();
        return std::string("locked");  // and the process ends holding it
    });
    EXPECT_EQ(child.Result(), "locked");
    // The first Lock after the holder's death reports failure, and the next succeeds.
    EXPECT_EQ(ErrorOf([&] { channel.Lock(); }), "Could not lock IPES");
    EXPECT_EQ(ErrorOf([&] { channel.Lock(); }), "");
    channel.Unlock();
    // With the lock recovered, registration works and takes record 0.
    channel.SetTargetName("After");
    EXPECT_EQ(channel.Slot(), 0);
}

// Fills the block with 0xFF bytes, zero bytes and random bytes; every send and registration must
// either succeed or fail with one of the known error texts.
TEST(IPEventTest, ABlockHoldingGarbageNeverCrashes) {
    std::string suffix = UniqueSuffix();
    auto block = OpenBlock(suffix);
    TIPEvent receiver(suffix), sender(suffix);
    sender.SetResponseTimeoutForTesting(20);
    std::atomic<int> delivered{0};
    receiver.SetOnEvent([&](TIPEvent*, std::int32_t, std::int32_t&, std::int32_t&, std::string&) { ++delivered; });
    receiver.SetTargetName("Receiver");

    // With every byte 0xFF, the receiver's name no longer matches and no record reads as free.
    std::memset(block->Data(), 0xFF, ipes::kBlockSize);
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Receiver", 1); }), "Target not found");
    TIPEvent late(suffix);
    EXPECT_EQ(ErrorOf([&] { late.SetTargetName("Late"); }), "No more space for targets");

    // The receiver's own record, as it registered it (its wake event is reachable only through it).
    std::memset(block->Data(), 0, ipes::kBlockSize);
    receiver.SetTargetName("Receiver");
    ipes::SharedData data(block->Data());
    unsigned char record[ipes::kTargetSize];
    // A copy of the receiver's own record, written back after each round of random bytes.
    std::memcpy(record, data.Target(receiver.Slot()), sizeof record);

    // A fixed seed produces the same garbage on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        for (std::size_t i = 0; i < ipes::kBlockSize; ++i) block->Data()[i] = static_cast<unsigned char>(random());
        // In even rounds, the records below the receiver's slot are freed so that no earlier
        // garbage record matches first, its record is restored, the even channels point at it, and
        // channel 1 is left free.
        if (round % 2 == 0) {
            // The receiver stays reachable and finds garbage requests addressed to it (garbage
            // senders and reply events) beside the one real send, which gets channel 1.
            for (int t = 0; t < receiver.Slot(); ++t) data.FreeTarget(t);
            std::memcpy(data.Target(receiver.Slot()), record, sizeof record);
            for (int c = 0; c < ipes::kChannelCount; c += 2)
                ipes::WriteI32(data.Channel(c) + ipes::kTargetIndex, receiver.Slot());
            data.SetChannelBusy(1, 0);
        }
        std::string error = ErrorOf([&] { sender.SendEvent("Receiver", round); });
        EXPECT_TRUE(error.empty() || error == "Target not found" || error == "No channels avaliable" ||
                    error == "Wait for target response failed")
            << error;
        // "Late" alternates between registering and unregistering on top of garbage records.
        error = ErrorOf([&] { late.SetTargetName(round % 2 ? "Late" : ""); });
        EXPECT_TRUE(error.empty() || error == "No more space for targets") << error;
    }
    // At least one even round delivered the real send to the receiver's handler.
    EXPECT_GT(delivered, 0);
    // Cleared again, the channel works.
    std::memset(block->Data(), 0, ipes::kBlockSize);
    // Re-registering after the block is zeroed writes the receiver's record anew, so it can be
    // found again.
    receiver.SetTargetName("Receiver");
    sender.SetResponseTimeoutForTesting(5000);
    int before = delivered;
    EXPECT_EQ(ErrorOf([&] { sender.SendEvent("Receiver", 1); }), "");
    EXPECT_EQ(delivered, before + 1);
}

TEST(IPEventTest, DestroyingFreesTheRecordAndAnUnregisteredInstanceStartsNoThread) {
    std::string suffix = UniqueSuffix();
    auto block = OpenBlock(suffix);
    ipes::SharedData data(block->Data());
    {
        TIPEvent sender(suffix);
        EXPECT_FALSE(sender.ReceiverStarted());
    }
    {
        TIPEvent receiver(suffix);
        receiver.SetTargetName("Gone");
        EXPECT_TRUE(receiver.ReceiverStarted());
        EXPECT_EQ(data.TargetName(0), "Gone");
        receiver.SetTargetName("Renamed");  // gives up record 0 first, then takes the first free one
        EXPECT_EQ(receiver.Slot(), 0);
        EXPECT_EQ(data.TargetName(0), "Renamed");
    }
    // The destructor freed record 0.
    EXPECT_TRUE(data.TargetFree(0));
}

TEST(IPEventTest, SynchronizedDeliveryRunsOnTheMainThread) {
    std::string suffix = UniqueSuffix();
    Child child([&] { return SendFromChild(suffix, "Main", 3, 1, 1); });
    TIPEvent receiver(suffix);
    std::atomic<bool> onMain{false};
    // Synchronized delivery runs the handler on the main thread, so this thread must pump its
    // queue for the send to be answered.
    receiver.SetSynchronized(true);
    receiver.SetOnEvent([&](TIPEvent*, std::int32_t, std::int32_t& value1, std::int32_t&, std::string&) {
        onMain = platform::MainThread().IsMainThread();
        value1 = 8;
    });
    receiver.SetTargetName("Main");
    ASSERT_TRUE(platform::MainThread().IsMainThread());
    // Messages are processed between checks until the child's send has returned.
    ASSERT_TRUE(WaitUntil([&] {
        platform::ProcessMessages(std::chrono::milliseconds(10));
        return child.Finished();
    }));
    // The handler set value1 to 8, and value2 came back as it was sent.
    EXPECT_EQ(child.Result(), "ok 8 1 child text");
    EXPECT_TRUE(onMain);
}

// In synchronized mode the simulator still answers, and on SIGTERM it prints "stopped", exits with
// 0 and frees record 0.
TEST(IPEventTest, SimulatorAnswersInSynchronizedModeAndEndsCleanly) {
    std::string suffix = UniqueSuffix();
    auto block = OpenBlock(suffix);
    Simulator sim({"--suffix", suffix, "--synchronized", "--set-values", "1,2"});
    ASSERT_TRUE(sim.WaitForLine("registered"));
    TIPEvent channel(suffix);
    std::int32_t value1 = 0, value2 = 0;
    std::string text;
    channel.SendEvent(kServer, 20000, value1, value2, text);
    EXPECT_EQ(value1, 1);
    EXPECT_EQ(value2, 2);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(sim.Lines().back(), "stopped");
    EXPECT_TRUE(ipes::SharedData(block->Data()).TargetFree(0));
}

}  // namespace
