/*
 * Runs the schedule's tick from the window's live controls, so edits that have not been saved
 * already count. When the runner is idle, it switches the timer off, reads the three time texts
 * and takes the later of the stored and the runner's last backup time. It then starts a scheduled
 * run when BackupDue says one is due. The reset clears both of those times.
 */
#include "app/schedule_tick.h"

#include <algorithm>

#include "app/backup_record.h"
#include "app/schedule.h"
#include "platform/clock.h"
#include "platform/scope_exit.h"

namespace app {

ScheduleTick::ScheduleTick(SettingsControls& controls, UserInterface& ui, Settings& settings, BackupRunner& runner)
    : controls_(controls), ui_(ui), settings_(settings), runner_(runner) {}

void ScheduleTick::OnScheduleTick() {
    // A tick delivered while a run started by hand waits for the tool starts nothing.
    if (runner_.Busy()) return;
    ui_.timer.SetEnabled(false);
    // The guard switches the timer back on also when BackupDue throws on a bad time text.
    platform::ScopeExit restart([this] { ui_.timer.SetEnabled(true); });
    ScheduleTexts texts{controls_.Text(TextControl::StartTime), controls_.Text(TextControl::EndTime),
                        controls_.Text(TextControl::RepeatInterval)};
    platform::DateTime lastBackup = std::max(ReadLastBackupTime(settings_.ConfigPath()), runner_.LastBackupHere());
    if (BackupDue(platform::Now(), texts, lastBackup)) runner_.RunBackup(settings_, true);
}

void ScheduleTick::ResetLastBackup() {
    WriteLastBackupTime(settings_.ConfigPath(), 0.0);
    runner_.ForgetLastBackup();
    ui_.messages.ShowMessage("Timer reconfigurado com sucesso");
}

}  // namespace app
