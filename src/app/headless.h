#pragma once
// The tool without a desktop: the same core, with messages on standard error, no busy indicator and
// a timer that is only a switch.

#include <string>

#include "app/backup_core.h"
#include "app/settings_controls.h"
#include "app/user_interface.h"

namespace app {

class StderrMessages : public UserMessages {
public:
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
};

class NoBusyIndicator : public BusyIndicatorFactory {
public:
    std::unique_ptr<BusyIndicator> ShowBusyIndicator(const std::string& text) override;
};

class SwitchTimer : public ScheduleTimer {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};

// The core with its plain user interface, as both headless modes use it.
struct HeadlessSession {
    explicit HeadlessSession(const std::string& configPath);

    PlainControls controls;
    StderrMessages messages;
    NoBusyIndicator indicators;
    SwitchTimer timer;
    UserInterface ui{messages, indicators, timer};
    ibman::TIbManager ibMan;
    BackupCore core;
};

// One backup with the stored settings: 0 when it was recorded and every step asked for was done, 1
// when the backup failed, was cancelled by SIGTERM or SIGINT, or another run of the same settings
// was going on, or when an error stopped the run or a step failed (an archive, a copy, a pruning),
// 2 when the settings could not be loaded.
int RunNowHeadless(const std::string& configPath);

}  // namespace app
