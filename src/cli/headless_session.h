#pragma once
// The core as the console runs it: messages on standard error, no busy indicator and a timer that
// is only a switch.

#include <string>

#include "app/backup_core.h"
#include "app/schedule/switch_timer.h"
#include "app/settings/settings_controls.h"
#include "app/user_interface.h"

namespace cli {

// A line on standard error, at once.
void WriteLine(const std::string& text);

class StderrMessages : public app::UserMessages {
public:
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
};

class NoBusyIndicator : public app::BusyIndicatorFactory {
public:
    std::unique_ptr<app::BusyIndicator> ShowBusyIndicator(const std::string& text) override;
};

// The core with its plain user interface, as every console mode uses it.
struct HeadlessSession {
    explicit HeadlessSession(const std::string& configPath);

    app::PlainControls controls;
    StderrMessages messages;
    NoBusyIndicator indicators;
    app::SwitchTimer timer;
    app::UserInterface ui{messages, indicators, timer};
    ibman::TIbManager ibMan;
    app::BackupCore core;
};

}  // namespace cli
