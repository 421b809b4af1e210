#include "app/schedule/schedule_tick.h"

#include <algorithm>

#include "app/schedule/schedule.h"
#include "app/settings/backup_record.h"
#include "platform/clock.h"
#include "platform/scope_exit.h"

namespace app {

ScheduleTick::ScheduleTick(UserInterface& ui, Settings& settings, BackupRunner& runner)
    : ui_(ui), settings_(settings), runner_(runner) {}

void ScheduleTick::OnScheduleTick() {
    // A tick delivered while a run started by hand waits for the tool starts nothing.
    if (runner_.Busy()) return;
    ui_.timer.SetEnabled(false);
    platform::ScopeExit restart([this] { ui_.timer.SetEnabled(true); });
    // The times as saved: a window left with edits never moves the schedule.
    const SettingsControls& stored = settings_.Stored();
    ScheduleTexts texts{stored.Text(TextControl::StartTime), stored.Text(TextControl::EndTime),
                        stored.Text(TextControl::RepeatInterval)};
    const platform::DateTime lastBackup =
        std::max({ReadLastBackupTime(settings_.ConfigPath()), runner_.LastBackupHere(), lastScheduledStart_});
    const platform::DateTime now = platform::Now();
    if (!BackupDue(now, texts, lastBackup)) return;
    lastScheduledStart_ = now;
    runner_.RunBackup(settings_, true);
}

void ScheduleTick::ResetLastBackup() {
    WriteLastBackupTime(settings_.ConfigPath(), 0.0);
    runner_.ForgetLastBackup();
    lastScheduledStart_ = 0;
    ui_.messages.ShowMessage("Timer reconfigurado com sucesso");
}

}  // namespace app
