#pragma once
// The schedule's tick, which starts a run when one is due, and the reset of the last backup.

#include "app/run/backup_runner.h"
#include "app/settings/settings.h"
#include "app/user_interface.h"

namespace app {

class ScheduleTick {
public:
    ScheduleTick(UserInterface& ui, Settings& settings, BackupRunner& runner);

    // Starts a run when one is due: one per slot, whether it succeeds or fails. The timer is off
    // during the tick and on again after it, also when the tick fails; its errors reach the caller.
    void OnScheduleTick();
    // The last backup counts as never done.
    void ResetLastBackup();

private:
    UserInterface& ui_;
    Settings& settings_;
    BackupRunner& runner_;
    // When this program last started a scheduled run: a slot whose run failed is not run again.
    platform::DateTime lastScheduledStart_ = 0;
};

}  // namespace app
