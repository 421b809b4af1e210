#pragma once
// fabrano-backup --headless: the schedule without a desktop, for servers: the tray application's
// ticks and runs, messages on standard error, until SIGTERM or SIGINT.

#include <string>

namespace cli {

// 0 after a stop on a signal: a run in progress has its tool cancelled, so that it is never
// recorded half done. 2 when the settings cannot be loaded or the schedule is not active.
int RunSchedule(const std::string& configPath);

}  // namespace cli
