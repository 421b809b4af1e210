#pragma once
// fabrano-backup --run-now: one backup with the stored settings, told on standard error.

#include <string>

namespace cli {

// 0 when the backup was recorded and every step asked for was done, 1 when the backup failed, was
// cancelled by SIGTERM or SIGINT, or another run of the same settings was going on, or when an
// error stopped the run or a step failed (an archive, a copy, a pruning), 2 when the settings could
// not be loaded.
int RunNow(const std::string& configPath);

}  // namespace cli
