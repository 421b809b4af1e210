#pragma once
// A sample installation for the core's tests: a server folder with its data-source file, a private
// registry, a config.ini path, the plain controls, and a stand-in backup tool registered as the
// database server's installation. The stand-in is a real program: it writes its target file ("backup
// of" and the file's name), prints
// a few lines and exits with the code in its exit-code file. On POSIX a shell script; under Windows
// the build's gbak.exe (tests/windows/stand_in_gbak.cpp), which does the same.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backup_core.h"
#include "app/schedule/switch_timer.h"
#include "app/settings/settings_controls.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_support.h"

namespace app_testing {

class RecordingMessages : public app::UserMessages {
public:
    std::vector<std::string> shown;
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    void ShowError(const std::string& text) override { shown.push_back("error: " + text); }
};

// Counts indicators and keeps what they were told, meter included.
class CountingIndicators : public app::BusyIndicatorFactory {
public:
    int alive = 0;
    int created = 0;
    std::vector<std::string> events;
    std::unique_ptr<app::BusyIndicator> ShowBusyIndicator(const std::string& text) override;
    std::string lastText;
};

class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    // relative written with '/', in the host's style
    std::string Path(const std::string& relative) const { return folder / relative; }
    void WriteConfig(const std::string& settingsLines);
    // Writes a config.ini for the sample server with these destinations, copy count and further
    // lines, makes the "espelho" folder, and loads it.
    void LoadConfig(const std::string& destinations, int keep, const std::string& moreLines = "");
    void WriteDataSources(const std::string& lines);
    void SetToolExitCode(int code);
    // The stand-in tool's argument vector and ISC_PASSWORD of its last run.
    std::string ToolArguments() const;
    std::string ToolPassword() const;
    void SetClock(int year, int month, int day, int hour, int minute);

    testing_support::TemporaryFolder folder;
    testing_support::PrivateRegistry registry;
    testing_support::ScopedEnvironment aliases;
    std::string serverDir;
    std::string configPath;
    app::PlainControls controls;
    RecordingMessages messages;
    CountingIndicators indicators;
    app::SwitchTimer timer;
    app::UserInterface ui{messages, indicators, timer};
    ibman::TIbManager ibMan;
    app::BackupCore core{controls, ui, ibMan, ""};
};

}  // namespace app_testing
