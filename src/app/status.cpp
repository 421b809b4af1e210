/*
 * Prints the backup state from the history file, as a table or one JSON line, and returns the exit
 * code a monitor checks: 0 ok, 1 unreadable or failed, 2 stale or empty. The verdict is chosen in
 * a fixed order: a history read error outranks everything, and a failed newest run outranks the
 * age of the last good one. The allowed age comes from the options or from the schedule's repeat
 * interval in the stored settings.
 */
#include "app/status.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/conversions.h"
#include "app/headless.h"
#include "app/run_history.h"
#include "app/schedule_times.h"
#include "platform/clock.h"

namespace app {
namespace {

// At most this many of the newest runs are listed.
constexpr std::size_t kRunsShown = 10;

// A day plus the schedule's repeat interval, read from the settings as the schedule reads it; a day
// when the settings cannot be read.
double AllowedAgeHours(const std::string& configPath) {
    double interval = 0;
    try {
        HeadlessSession session(configPath);
        session.core.LoadSettings();
        // StrToTime gives a fraction of a day, so times 24 is hours: "02:00" is 1/12 day, 2 hours,
        // and the allowed age becomes 26.
        interval = StrToTime(session.controls.Text(TextControl::RepeatInterval)) * 24;
    } catch (const std::exception&) {
    }
    // Any failure to open the session or load the settings leaves the interval at 0, so the limit
    // is a plain day.
    return 24 + interval;
}

}  // namespace

int ShowStatus(const std::string& configPath, const StatusOptions& options) {
    const HistoryFile history = ReadHistoryFile(configPath);
    const auto& runs = history.runs;
    const double maxAge = options.maxAgeHours ? *options.maxAgeHours : AllowedAgeHours(configPath);
    const HistoryRun* lastGood = nullptr;
    // Both scans keep the last match, which is the newest, since the newest run is at the back.
    for (const auto& run : runs)
        if (run.outcome == RunOutcome::Ok) lastGood = &run;
    const HistoryRun* lastDrill = nullptr;
    for (const auto& run : runs)
        if (run.drill != DrillOutcome::None) lastDrill = &run;
    std::string goodText =
        lastGood ? "last good backup " + ShortDateTimeText(lastGood->endedAt) : std::string("no good backup");
    // Only the date part, the first 10 characters, of the drill time is shown.
    if (lastDrill)
        goodText += std::string(", drill ") + DrillText(lastDrill->drill) + " " +
                    ShortDateTimeText(lastDrill->drillEndedAt).substr(0, 10);

    int exitCode = 0;
    std::string state = "ok";
    std::string verdict;
    if (!history.readError.empty()) {
        // A history that cannot be read says nothing about the last run: never "no history".
        exitCode = 1;
        state = "unreadable";
        verdict = "unreadable: " + history.readError;
    } else if (runs.empty()) {
        exitCode = 2;
        state = "stale";
        verdict = history.unreadableLines ? "stale: no readable backup run in the history"
                                          : "stale: no backup run in the history";
    } else if (history.newestUnreadable) {
        // The newest run may have failed: a monitor hears of it instead of an older success.
        exitCode = 1;
        state = "unreadable";
        verdict = "unreadable: the newest line of the history cannot be read; " + goodText;
    } else if (runs.back().outcome != RunOutcome::Ok) {
        exitCode = 1;
        state = "failed";
        const auto& newest = runs.back();
        verdict = std::string(OutcomeText(newest.outcome)) + ": " + ShortDateTimeText(newest.endedAt) +
                  (newest.cause.empty() ? "" : " " + newest.cause) + "; " + goodText;
    } else if (const double age = (platform::Now() - lastGood->endedAt) * 24; age < 0 || age > maxAge) {
        exitCode = 2;
        state = "stale";
        verdict = "stale: " + goodText;
    } else {
        verdict = "ok: " + goodText;
    }

    // With 14 runs, first is 4 and indexes 13 down to 4 are shown; with 7 runs, all of them.
    const std::size_t first = runs.size() > kRunsShown ? runs.size() - kRunsShown : 0;
    if (options.json) {
        using Json = nlohmann::ordered_json;
        // Filled newest first, in the same order as the table.
        Json runsShown = Json::array();
        // Each run as the history's own line, already known to parse.
        for (std::size_t i = runs.size(); i > first; --i) runsShown.push_back(Json::parse(runs[i - 1].line));
        const Json json = {{"status", state},
                           {"exit", exitCode},
                           {"verdict", verdict},
                           {"max_age_hours", maxAge},
                           {"last_good", lastGood ? Json(IsoDateTime(lastGood->endedAt)) : Json()},
                           {"last_drill", lastDrill ? Json{{"result", DrillText(lastDrill->drill)},
                                                           {"time", IsoDateTime(lastDrill->drillEndedAt)}}
                                                    : Json()},
                           {"unreadable_lines", history.unreadableLines},
                           {"runs", std::move(runsShown)}};
        // Compact, on one line; text that is not valid UTF-8 is replaced instead of making dump
        // throw.
        std::printf("%s\n", json.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        return exitCode;
    }
    // The header is printed only when there are runs to list.
    if (!runs.empty())
        std::printf("%-17s  %-16s  %-9s  %-6s  %12s  %s\n", "início", "fim", "resultado", "teste", "tamanho",
                    "arquivo");
    for (std::size_t i = runs.size(); i > first; --i) {
        const auto& run = runs[i - 1];
        // The last column shows the result file's name, or the cause when there is none.
        std::printf("%-16s  %-16s  %-9s  %-6s  %12llu  %s\n", ShortDateTimeText(run.startedAt).c_str(),
                    ShortDateTimeText(run.endedAt).c_str(), OutcomeText(run.outcome), DrillText(run.drill),
                    static_cast<unsigned long long>(run.resultSize),
                    run.resultName.empty() ? run.cause.c_str() : run.resultName.c_str());
    }
    if (history.unreadableLines > 0)
        std::printf("%zu linha(s) do histórico não puderam ser lidas\n", history.unreadableLines);
    // Printed last in the text form, the same verdict the JSON carries.
    std::printf("%s\n", verdict.c_str());
    return exitCode;
}

}  // namespace app
