#pragma once
// What a run leaves for its history: what it made, copied, deleted and proved, and how it ended.
// Apart from the run itself, so that the history, the drills and the free-space check need not
// know the road that fills it in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace app {

// What one run made, copied and deleted, for its history.
struct RunFacts {
    struct Copy {
        std::string destination;
        std::string failure;  // empty when the copy was made
    };
    std::string backupName;
    std::uint64_t backupSize = 0;
    std::string archiveName;  // empty when the run packed nothing
    std::uint64_t archiveSize = 0;
    std::vector<Copy> copies;
    std::vector<std::string> pruned;
    // The restore drill of the run's result, when one ran.
    struct Drill {
        bool passed = false;
        std::string cause;  // the first difference or error when it failed
        platform::DateTime endedAt = 0;
        double seconds = 0;
    };
    std::optional<Drill> drill;
};

enum class RunOutcome { Ok, Failed, Cancelled };
enum class DrillOutcome { None, Passed, Failed };

struct HistoryEntry {
    platform::DateTime startedAt = 0;
    platform::DateTime endedAt = 0;
    RunOutcome outcome = RunOutcome::Ok;
    std::string cause;  // why the run failed, one short line; empty otherwise
    RunFacts facts;
};

}  // namespace app
