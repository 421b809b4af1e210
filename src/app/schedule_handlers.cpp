// The settings window's schedule handlers: the tick, the reset and the time boxes.

#include <algorithm>

#include "app/backup_main.h"
#include "app/backup_record.h"
#include "app/schedule.h"
#include "app/schedule_times.h"
#include "platform/clock.h"
#include "platform/error.h"

namespace app {
namespace {

// Switches the schedule timer on again however the tick ends.
class TimerRestart {
public:
    explicit TimerRestart(ScheduleTimer& timer) : timer_(timer) {}
    ~TimerRestart() { timer_.SetEnabled(true); }
    TimerRestart(const TimerRestart&) = delete;
    TimerRestart& operator=(const TimerRestart&) = delete;

private:
    ScheduleTimer& timer_;
};

}  // namespace

void BackupMain::Timer1Timer() {
    // A tick delivered while a run started by hand waits for the tool starts nothing.
    if (Busy) return;
    ui_.timer.SetEnabled(false);
    TimerRestart restart(ui_.timer);
    ScheduleTexts texts{controls_.Text(TextControl::EdHora), controls_.Text(TextControl::edHora1),
                        controls_.Text(TextControl::edIntervalo)};
    platform::DateTime lastBackup = std::max(ReadLastBackupTime(ConfigPath), lastBackupHere_);
    if (BackupDue(platform::Now(), texts, lastBackup)) RunKeepingResult(true);
}

void BackupMain::SpeedButton1Click() {
    WriteLastBackupTime(ConfigPath, 0.0);
    lastBackupHere_ = 0;
    ui_.messages.ShowMessage("Timer reconfigurado com sucesso");
}

void BackupMain::EdHoraExit(TextControl box) {
    std::string normal;
    try {
        normal = NormalizeTime(controls_.Text(box));
    } catch (const std::exception&) {
        throw platform::Error("Hora digitada Inválida!");
    }
    controls_.SetText(box, normal);
}

}  // namespace app
