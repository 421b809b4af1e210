#pragma once
// fabrano-backup --status: the latest runs from the history and a verdict, for an administrator or
// a monitoring system.

#include <optional>
#include <string>

namespace cli {

struct StatusOptions {
    bool json = false;
    std::optional<double> maxAgeHours;  // else a day plus the schedule's repeat interval
};

// Prints the newest runs (up to 10), how many lines of the history could not be read, and a one-line
// verdict, or the same as one JSON object. 0 when the newest run read succeeded within the allowed
// age, 1 when it failed or was cancelled, or when the newest line or the history itself cannot be
// read, 2 when the last good backup is older than that or no run could be read. Only reads: it
// creates no file or folder, also where the settings' runs would.
int ShowStatus(const std::string& configPath, const StatusOptions& options);

}  // namespace cli
