#pragma once
// Room for the next backup: what a run will need in its destination, from the history of earlier
// runs, and whether a folder has it, so that a run that cannot fit says so before it fills the disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/history/run_history.h"

namespace app {

// Says, when the folder has less free space than needed, why: "Não há espaço livre suficiente em
// <folder>: <free> livres, <needed> necessários." with sizes readable ("1,2 GB", "830 MB"); nothing
// when it fits or when the free space cannot be read (a check that cannot be made must not stop a
// backup).
std::optional<std::string> LackOfRoom(const std::string& folder, std::uint64_t needed);

// What the next backup will need in its first destination's folder, from the history of its settings:
// the newest successful run's backup size, plus its archive's size when it packed (the archive is made
// beside the backup). 0 when the history has no successful run.
std::uint64_t RoomForNextBackup(const std::vector<HistoryRun>& history);

}  // namespace app
