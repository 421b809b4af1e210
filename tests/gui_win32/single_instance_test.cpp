// One tray application per settings file on Windows: a later launch of the real program with the
// same settings asks the running one over its pipe, says what came of it and ends.

#include "gui_win32/single_instance.h"

#include <atomic>
#include <thread>

#include "desktop_fixture.h"

namespace desktop_testing {
namespace {

class SingleInstanceTest : public DesktopFixture {
protected:
    // Launches the tray application with the settings while this process keeps its loop turning.
    testing_support::CommandResult LaterLaunch() {
        testing_support::CommandResult result;
        std::atomic<bool> ended = false;
        std::thread launch([&] {
            result = testing_support::RunProgram(testing_support::BinaryFolder() + "\\fabrano-backup-tray.exe",
                                                 {"--config", configPath});
            ended = true;
        });
        PumpUntil([&] { return ended.load(); }, 120);
        launch.join();
        return result;
    }
};

TEST_F(SingleInstanceTest, ALaterLaunchAsksTheRunningOneAndEnds) {
    WriteConfig("");
    gui_win32::SingleInstance first(configPath);
    ASSERT_FALSE(first.AnsweredElsewhere().has_value());
    struct Case {
        bool shown;
        const char* said;
    };
    // Served once: the listener takes each later launch in turn by itself.
    int asked = 0;
    bool shown = false;
    first.Serve([&] {
        ++asked;
        return shown;
    });
    for (const Case& c : {Case{true, "a janela de configuração foi trazida à frente"},
                          Case{false, "a janela de configuração não foi aberta: EM PROCESSO DE BACKUP..."}}) {
        asked = 0;
        shown = c.shown;
        const auto later = LaterLaunch();
        EXPECT_EQ(later.exitCode, 0) << later.output;
        EXPECT_NE(later.output.find(c.said), std::string::npos) << later.output;
        EXPECT_EQ(asked, 1);
    }
}

// Another settings file is another application: both run.
TEST_F(SingleInstanceTest, AnotherSettingsFileIsNotAsked) {
    WriteConfig("");
    gui_win32::SingleInstance first(configPath);
    testing_support::WriteFile(Path("outro.ini"), "[Settings]\n");
    gui_win32::SingleInstance other(Path("outro.ini"));
    EXPECT_FALSE(other.AnsweredElsewhere().has_value());
}

}  // namespace
}  // namespace desktop_testing
