// The tick and the reset on the real core: a stand-in tool, config.ini and the schedule timer.

#include "app/settings/backup_record.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/run_lock.h"

using app::TextControl;

namespace app_testing {
namespace {

// Before each test, loads a config with one slot at 17:20 (start and end both 17:20, interval
// 02:00) and one copy kept. SetTime pins the platform clock to a moment of the same fixed day.
class ScheduleTick : public AppFixture {
protected:
    ScheduleTick() {
        WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") +
                    "\nARMAZENAR=1\nBACKOK=1\nBACKTIME=17:20\nBACKTIME_F=17:20\nINTERVALO=02:00\n");
        core.LoadSettings();
    }
    void SetTime(int hour, int minute, int second) {
        platform::DateTime value = 0;
        platform::TryEncodeDateTime({2004, 5, 31, hour, minute, second, 0}, value);
        // The lambda holds its own copy of value, so each SetTime replaces the time every later
        // clock read sees.
        platform::SetClockForTesting([value] { return value; });
    }
    std::string Config() const { return testing_support::ReadFile(configPath); }
};

TEST_F(ScheduleTick, RunsOnceInsideTheSlotWithTheTimerOffMeanwhile) {
    ASSERT_TRUE(timer.Enabled());
    std::vector<bool> timerDuringRun;
    // Records the timer state at each line the tool writes, to show the timer is off while the
    // backup runs.
    ibMan.OnLine = [&](const std::string&) { timerDuringRun.push_back(timer.Enabled()); };
    SetTime(17, 20, 3);
    core.OnScheduleTick();
    EXPECT_NE(Config().find("LASTBACKTIME=31/05/2004 17:20:03"), std::string::npos);
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos);
    ASSERT_FALSE(timerDuringRun.empty());
    EXPECT_EQ(timerDuringRun.front(), false);
    EXPECT_TRUE(timer.Enabled());

    // Later ticks inside the same 30 seconds find the slot done: the archive number stays.
    for (int second : {8, 13, 28}) {
        SetTime(17, 20, second);
        core.OnScheduleTick();
    }
    // Still 1: ticks at :08, :13 and :28 find the slot done after the 17:20:03 run, so no second
    // indicator was made.
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos);
    EXPECT_EQ(indicators.created, 1);
}

TEST_F(ScheduleTick, AnInvalidTimeFailsEveryTickAndKeepsTheTimerOn) {
    // An end time of 99:99 cannot be converted, and the conversion happens on every tick.
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") +
                "\nBACKOK=1\nBACKTIME=17:20\nBACKTIME_F=99:99\n");
    core.LoadSettings();
    SetTime(17, 20, 3);
    for (int tick = 0; tick < 2; ++tick) {
        try {
            core.OnScheduleTick();
            FAIL();
        } catch (const platform::Error& error) {
            EXPECT_STREQ(error.what(), "'99:99' não é um horário válido");
        }
        // The failure leaves the timer enabled, so the next tick tries again and fails the same
        // way.
        EXPECT_TRUE(timer.Enabled());
    }
}

// Each slot runs one backup, whether it succeeded or failed: a failure is not retried every five
// seconds, and the next slot runs as usual.
TEST_F(ScheduleTick, AFailedSlotIsNotRunAgainAndTheNextOneRuns) {
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") +
                "\nBACKOK=1\nBACKTIME=17:20\nBACKTIME_F=17:30\nINTERVALO=00:01\n");
    core.LoadSettings();
    SetToolExitCode(2);
    // With a one-minute interval, slots fall at 17:20 and 17:21, and the tool exits with 2 each
    // time.
    const std::pair<int, int> ticks[] = {{20, 3}, {20, 8}, {20, 28}, {21, 3}, {21, 8}};
    std::vector<int> runs;
    for (const auto& [minute, second] : ticks) {
        SetTime(17, minute, second);
        core.OnScheduleTick();
        runs.push_back(indicators.created);
    }
    // Each slot runs once at its :03 tick and then counts as done, with one message per failed
    // run. No LASTBACKTIME is written by a failed run.
    EXPECT_EQ(runs, (std::vector<int>{1, 1, 1, 2, 2}));
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(app::ReadLastBackupTime(configPath), 0.0);
}

// The schedule goes by the saved times: edits left in the window move nothing.
TEST_F(ScheduleTick, EditsInTheWindowDoNotMoveTheSchedule) {
    // Unsaved texts left in the boxes are ignored: the loaded 17:20 slot still runs.
    controls.SetText(TextControl::StartTime, "17:25");
    controls.SetText(TextControl::EndTime, "17:25");
    SetTime(17, 20, 3);
    core.OnScheduleTick();
    EXPECT_EQ(indicators.created, 1);
}

TEST_F(ScheduleTick, ATickDuringARunStartsNothing) {
    // With the core marked busy, a tick neither starts a run nor shows a message.
    core.SetBusyForTesting(true);
    SetTime(17, 20, 3);
    core.OnScheduleTick();
    EXPECT_EQ(indicators.created, 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ScheduleTick, ResetMakesTheLastBackupNever) {
    SetTime(17, 20, 3);
    core.OnScheduleTick();
    // The run ended after the end time: nothing more today until the reset.
    SetTime(17, 20, 10);
    EXPECT_GT(app::ReadLastBackupTime(configPath), 0.0);
    // The reset writes 0 (never) and confirms with a message, so the next tick at 17:20:10 runs
    // again and LASTBACKLOOP reaches 2.
    core.ResetLastBackup();
    EXPECT_EQ(app::ReadLastBackupTime(configPath), 0.0);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Timer reconfigurado com sucesso"});
    core.OnScheduleTick();
    EXPECT_NE(Config().find("LASTBACKLOOP=2"), std::string::npos);
}

TEST_F(ScheduleTick, ResetWritesTheRegistryStoreWithoutConfigFile) {
    // Without config.ini the last backup time goes to the registry store, which is where the reset
    // must clear it.
    std::remove(configPath.c_str());
    app::WriteLastBackupTime(configPath, 38000.5);
    EXPECT_EQ(*app::ReadRegistryLastBackupTime(), 38000.5);
    core.ResetLastBackup();
    EXPECT_EQ(*app::ReadRegistryLastBackupTime(), 0.0);
}

TEST_F(ScheduleTick, LeavingATimeBoxNormalisesOrRefuses) {
    controls.SetText(TextControl::RepeatInterval, "123");
    core.NormalizeTimeBox(TextControl::RepeatInterval);
    EXPECT_EQ(controls.Text(TextControl::RepeatInterval), "12:30");
    controls.SetText(TextControl::StartTime, "930");
    try {
        core.NormalizeTimeBox(TextControl::StartTime);
        FAIL();
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "Hora digitada Inválida!");
    }
    // A refused text stays in the box as typed, and the error carries its own fixed message
    // instead of the conversion's.
    EXPECT_EQ(controls.Text(TextControl::StartTime), "930");
}

}  // namespace
}  // namespace app_testing

namespace app_testing {
namespace {

TEST_F(ScheduleTick, ASlotRunsOnceAlsoWhenItsRecordIsLost) {
    SetTime(17, 20, 3);
    core.OnScheduleTick();
    ASSERT_EQ(indicators.created, 1);
    // The record vanished (a settings file that refused it): the slot is still done for this program.
    testing_support::WriteFile(configPath, "[Settings]\nBROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") +
                                               "\nARMAZENAR=1\nBACKOK=1\nBACKTIME=17:20\nBACKTIME_F=17:20\n");
    // The rewritten config has no LASTBACKTIME, yet the tick at 17:20:08 still finds the slot done
    // from the earlier run.
    SetTime(17, 20, 8);
    core.OnScheduleTick();
    EXPECT_EQ(indicators.created, 1);
}

TEST_F(ScheduleTick, ATickLeavesTheSlotToARunOfAnotherProcess) {
    // Another holder of the run lock on this config makes the tick skip without a message, leaving
    // the timer on.
    auto other = platform::RunLock::TryAcquire(configPath);
    ASSERT_TRUE(other);
    SetTime(17, 20, 3);
    core.OnScheduleTick();
    EXPECT_EQ(indicators.created, 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(timer.Enabled());
}

}  // namespace
}  // namespace app_testing
