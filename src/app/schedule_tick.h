#pragma once
// The schedule's tick, which starts a run when one is due, and the reset of the last backup.

#include "app/backup_runner.h"
#include "app/settings.h"
#include "app/settings_controls.h"
#include "app/user_interface.h"

namespace app {

class ScheduleTick {
public:
    ScheduleTick(SettingsControls& controls, UserInterface& ui, Settings& settings, BackupRunner& runner);

    // Starts a run when one is due. The timer is off during the tick and on again after it, also
    // when the tick fails; its errors reach the caller.
    void OnScheduleTick();
    // The last backup counts as never done.
    void ResetLastBackup();

private:
    SettingsControls& controls_;
    UserInterface& ui_;
    Settings& settings_;
    BackupRunner& runner_;
};

}  // namespace app
