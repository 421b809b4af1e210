// The schedule without a desktop, stopped by a real SIGTERM: after a scheduled run, and during one.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "app_fixture.h"
#include "cli/schedule_service.h"
#include "platform/files.h"

namespace app_testing {
namespace {

using namespace std::chrono_literals;

class ScheduleService : public AppFixture {
protected:
    ScheduleService() {
        WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") +
                    "\nARMAZENAR=1\nBACKOK=1\nBACKTIME=17:20\nBACKTIME_F=17:20\nINTERVALO=00:00\n");
        // The program's clock runs from two seconds before the slot: the first tick, five seconds in,
        // falls inside it.
        platform::DateTime start = 0;
        platform::TryEncodeDateTime({2004, 5, 31, 17, 19, 58, 0}, start);
        auto began = std::chrono::steady_clock::now();
        platform::SetClockForTesting([start, began] {
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
            return start + elapsed.count() / 86400.0;
        });
    }
    // Sends SIGTERM to this process once the condition holds, or after a minute in any case.
    std::future<void> TerminateWhen(std::function<bool()> condition) {
        return std::async(std::launch::async, [condition] {
            auto deadline = std::chrono::steady_clock::now() + 60s;
            while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
            ::kill(::getpid(), SIGTERM);
        });
    }
    std::string Config() const { return testing_support::ReadFile(configPath); }
};

TEST_F(ScheduleService, RunsTheScheduledBackupAndStopsOnSigterm) {
    auto recorded = [this] { return Config().find("LASTBACKLOOP=1") != std::string::npos; };
    auto terminator = TerminateWhen(recorded);
    EXPECT_EQ(cli::RunSchedule(configPath), 0);
    terminator.get();
    EXPECT_TRUE(recorded());
    EXPECT_TRUE(platform::FileExists(Path("copias/BASE.GBK")));
}

TEST_F(ScheduleService, SigtermDuringARunCancelsTheToolAndRecordsNothing) {
    const std::string tool = Path("fb/bin/gbak");
    testing_support::WriteFile(tool,
                               "#!/bin/sh\n"
                               "echo $$ > \"$(dirname \"$0\")/pid\"\n"
                               "echo started\n"
                               "sleep 60\n");
    ::chmod(tool.c_str(), 0755);
    const std::string pidFile = Path("fb/bin/pid");
    auto terminator = TerminateWhen([&] { return platform::FileExists(pidFile); });
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(cli::RunSchedule(configPath), 0);
    terminator.get();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 50s);  // the tool's minute of sleep was cut short
    EXPECT_EQ(Config().find("LASTBACKTIME"), std::string::npos);
    pid_t toolPid = std::stoi(testing_support::ReadFile(pidFile));
    EXPECT_NE(::kill(toolPid, 0), 0);  // the tool is gone
}

TEST_F(ScheduleService, AnInactiveScheduleEndsAtOnce) {
    WriteConfig("BROKERDIR=" + serverDir + "\nBACKOK=0\n");
    EXPECT_EQ(cli::RunSchedule(configPath), 2);
}

}  // namespace
}  // namespace app_testing
