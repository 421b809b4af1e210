/*
 * Decides when a restore drill is owed, where it works, and runs it. RunRestoreDrill takes the
 * backup out of its archive if the run packed one. It then has the tool restore the backup into a
 * scratch database, capturing the tool's output. RestoreFailure judges that output, the tool's
 * ending, and each table's count against the counts the backup's own output gave. A scope guard
 * removes both scratch files on every exit, including a throw.
 */
#include "app/run/restore_drill.h"

#include <chrono>

#include "app/history/last_result.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/scope_exit.h"
#include "platform/user_folders.h"
#include "texts/failure_text.h"

namespace app {
namespace {

constexpr int kDaysBetweenWeeklyDrills = 7;

}  // namespace

bool DrillDue(DrillCadence cadence, const std::vector<HistoryRun>& history, platform::DateTime now) {
    if (cadence == DrillCadence::Never) return false;
    if (cadence == DrillCadence::EveryRun) return true;
    // Walking back from the newest run, runs without a drill are skipped, so the newest drill
    // decides the answer.
    for (auto run = history.rbegin(); run != history.rend(); ++run) {
        if (run->drill == DrillOutcome::None) continue;
        if (run->drill == DrillOutcome::Failed) return true;
        // The gap is the difference between the two date parts. For a weekly cadence, a drill six
        // days back is not owed yet, but at seven days it is.
        const int days = static_cast<int>(platform::DatePart(now) - platform::DatePart(run->drillEndedAt));
        // A drill dated ahead of the clock proves nothing about when the next is owed.
        return days < 0 || days >= (cadence == DrillCadence::Daily ? 1 : kDaysBetweenWeeklyDrills);
    }
    // If no run in the history ever drilled, a drill is owed.
    return true;
}

std::string DrillFolder(const std::string& folderSet) {
    if (!folderSet.empty()) return folderSet;
    return platform::TemporaryFolder();
}

std::string InScratchFolder(const std::string& scratchFolder, const std::string& name) {
    // A separator is added only when the folder does not already end with one.
    const bool separated = !scratchFolder.empty() && scratchFolder.back() == platform::PathSeparator();
    return scratchFolder + (separated ? "" : platform::PathSeparatorText()) + name;
}

std::string RestoreFailure(const ibman::TableCounts& backupCounts, const ibman::RestoreOutput& restore,
                           bool toolSucceeded, const std::string& toolCause) {
    // Offline is the tool's own verdict on a restore it may still call a success.
    if (!restore.NotOnline().empty()) return "a base restaurada ficou fora do ar: " + restore.NotOnline();
    // The checks run in order: offline, then the tool's first error line, then the tool's own
    // ending, then the counts. The first one that fails gives the cause.
    if (!restore.FirstError().empty()) return "o gbak informou: " + restore.FirstError();
    if (!toolSucceeded) return toolCause;
    for (const auto& [table, count] : backupCounts.Counts()) {
        const auto restored = restore.Counts().CountOf(table);
        // For example, a table with 120 records in the backup but 119 restored fails, and the
        // message gives both numbers.
        if (restored != count)
            return "a tabela " + table + " tem " + std::to_string(count) + " registros no backup e " +
                   std::to_string(restored) + " na base restaurada";
    }
    // Both ways: a backup output the counts could not be read from must not pass for an empty one.
    for (const auto& [table, count] : restore.Counts().Counts()) {
        // This pass catches tables that the restore counted but the backup's output did not, such
        // as 50 restored records against none in the backup.
        if (count != 0 && backupCounts.CountOf(table) == 0)
            return "a tabela " + table + " tem " + std::to_string(count) +
                   " registros na base restaurada e nenhum no backup";
    }
    return "";
}

RunFacts::Drill RunRestoreDrill(const DrillJob& job, ibman::TIbManager& ibMan, WorkFolders& work,
                                const bool& cancelled) {
    const auto started = std::chrono::steady_clock::now();
    RunFacts::Drill drill;
    std::string extracted, database;
    // Each path is recorded as soon as it is chosen, so a file that a throw left half-made is
    // removed as well.
    platform::ScopeExit removeScratch([&] {
        if (!database.empty()) platform::RemoveFile(database);
        if (!extracted.empty()) platform::RemoveFile(extracted);
    });
    try {
        std::string backup = job.resultPath;
        if (job.format) {
            // PlaceFor puts the extracted copy in a work folder inside the scratch folder, under
            // the backup's bare name.
            extracted = work.PlaceFor(InScratchFolder(job.scratchFolder, job.backup.name));
            job.format->ExtractBackup(job.resultPath, job.backup, extracted);
            backup = extracted;
        }
        // Never the extracted backup's own name, whatever the backup is called.
        database =
            work.PlaceFor(InScratchFolder(job.scratchFolder, platform::ChangeFileExt(job.backup.name, ".drill.fdb")));
        ibman::RestoreOutput output;
        auto shown = ibMan.OnLine;
        // The manager's line handler is swapped for one that also feeds the restore output. The
        // guard puts the old handler back on every exit.
        platform::ScopeExit showAsBefore([&] { ibMan.OnLine = shown; });
        ibMan.OnLine = [&output, shown](const std::string& line) {
            output.Take(line);
            if (shown) shown(line);
        };
        // When the run is cancelled, the short-circuit means the restore never starts.
        const bool succeeded = !cancelled && ibMan.Restore(backup, database, true);
        drill.cause = cancelled ? "o teste foi cancelado"
                                : RestoreFailure(job.backupCounts, output, succeeded,
                                                 ToolFailureCause(ibMan.RecentLines(), ibMan.LastStartError()));
    } catch (const platform::Error& error) {
        // Only platform errors become a cause here; any other exception leaves the function.
        drill.cause = texts::FailureText(error);
    }
    // The drill passes exactly when no cause was set.
    drill.passed = drill.cause.empty();
    drill.endedAt = platform::Now();
    // Elapsed time comes from the steady clock, so a clock change during the drill cannot skew it;
    // endedAt keeps the wall-clock time for the history.
    drill.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return drill;
}

}  // namespace app
