#pragma once
// The history of backup runs: one JSON line per run that got under way, appended to a file of the
// tool's own, for the administrator and for monitoring. It is kept in the user's state folder, or
// beside a settings file named on the command line (its name with ".history.jsonl"), so that each
// set of settings has its own.

#include <cstdint>
#include <string>
#include <vector>

#include "app/history/run_record.h"
#include "platform/date_time.h"

namespace app {

// The oldest lines go once the file is larger than this.
inline constexpr std::size_t kHistorySizeLimit = 1024 * 1024;
// What a read takes of the history at most: its newest lines, however large it has grown.
inline constexpr std::size_t kHistoryReadLimit = 4 * kHistorySizeLimit;

// "ok", "failed" or "cancelled", as the history writes it.
const char* OutcomeText(RunOutcome outcome);
// "passed", "failed", or "-" when no drill ran.
const char* DrillText(DrillOutcome drill);
// Where the history of runs with the settings in configPath is kept.
std::string HistoryPath(const std::string& configPath);
// A local date-time as ISO 8601 with the zone's offset: "2026-12-16T03:00:00-03:00".
std::string IsoDateTime(platform::DateTime local);
// The entry as one JSON object, without a line break; its numbers are the same whatever the locale,
// and text that is not UTF-8 has its stray bytes replaced (U+FFFD), as JSON must be UTF-8.
std::string HistoryLine(const HistoryEntry& entry);
// A line of the history as read back: what a status report needs, and the line itself.
struct HistoryRun {
    platform::DateTime startedAt = 0;
    platform::DateTime endedAt = 0;
    RunOutcome outcome = RunOutcome::Failed;
    std::string cause;
    std::string resultName;  // the archive, or the backup when there is none; empty when nothing was made
    std::uint64_t resultSize = 0;
    std::uint64_t backupSize = 0;   // 0 when the run made no backup
    std::uint64_t archiveSize = 0;  // 0 when it packed nothing
    DrillOutcome drill = DrillOutcome::None;  // the run's restore drill
    platform::DateTime drillEndedAt = 0;
    std::string line;
};

// Appends the entry to the history of configPath; throws platform::Error when it cannot.
void AppendHistory(const std::string& configPath, const HistoryEntry& entry);
// What the history of configPath holds within its last kHistoryReadLimit bytes: its runs, oldest
// first, and how many of its lines could not be read as a run (not JSON, or without the run's own
// start, end or result). Blank lines, and a last line still without its line break that is not yet
// whole, are neither. Nothing when there is no history; nothing but the reason when it cannot be
// read (platform::ReadLastLines: a link of another user's, a FIFO or a device in its place, no
// permission), which never blocks or floods the reader.
struct HistoryFile {
    std::vector<HistoryRun> runs;
    std::size_t unreadableLines = 0;
    bool newestUnreadable = false;  // the last whole line is one of them: how the last run went is not known
    std::string readError;          // "Não foi possível ler <path>: <reason>"; empty when it was read or is absent
};
HistoryFile ReadHistoryFile(const std::string& configPath);
// The runs alone; none when the history cannot be read, so that a run goes on as without one.
std::vector<HistoryRun> ReadHistory(const std::string& configPath);

}  // namespace app
