/*
 * Reads the run history, judges it against an allowed age and prints the newest runs, either as an
 * aligned table or as one JSON object, then returns the verdict's exit code. ShowStatus reads the
 * history first, takes the age limit from the options or else from the stored settings, and has
 * JudgeBackups weigh the runs against the current time. Both printers walk the same window of
 * runs, from the last index down to `first`, so the newest run comes first.
 */
#include "cli/status_report.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/history/status_verdict.h"
#include "app/schedule/schedule_times.h"
#include "app/settings/conversions.h"
#include "cli/headless_session.h"
#include "platform/clock.h"

namespace cli {
namespace {

// With 25 runs in the history, first becomes 15, and indices 24 down to 15 are shown.
constexpr std::size_t kRunsShown = 10;

// A day plus the schedule's repeat interval, read from the settings as the schedule reads it; a day
// when the settings cannot be read.
double AllowedAgeHours(const std::string& configPath) {
    // Any exception from opening the session, loading the settings or converting the text leaves
    // this at 0, so the limit falls back to 24 hours.
    double interval = 0;
    try {
        HeadlessSession session(configPath);
        session.core.LoadSettings();
        // The converted interval is taken as days: a value of 0.5 gives 12 hours, so the allowed
        // age is 36 hours.
        interval = app::StrToTime(session.controls.Text(app::TextControl::RepeatInterval)) * 24;
    } catch (const std::exception&) {
    }
    return 24 + interval;
}

// Failed and Unreadable share 1 and Stale gives 2; the return after the switch covers a value
// outside the listed states.
int ExitCodeOf(app::BackupState state) {
    switch (state) {
        case app::BackupState::Ok: return 0;
        case app::BackupState::Failed:
        case app::BackupState::Unreadable: return 1;
        case app::BackupState::Stale: return 2;
    }
    return 1;
}

void PrintJson(const app::HistoryFile& history, const app::StatusVerdict& verdict, int exitCode, double maxAge,
               std::size_t first) {
    using Json = nlohmann::ordered_json;
    const auto& runs = history.runs;
    Json runsShown = Json::array();
    // Each run as the history's own line, already known to parse.
    for (std::size_t i = runs.size(); i > first; --i) runsShown.push_back(Json::parse(runs[i - 1].line));
    const auto* lastGood = verdict.lastGood;
    const auto* lastDrill = verdict.lastDrill;
    // The keys keep this order because the object is ordered_json; last_good and last_drill are
    // JSON null when the verdict holds no such run.
    const Json json = {{"status", app::StateText(verdict.state)},
                       {"exit", exitCode},
                       {"verdict", verdict.text},
                       {"max_age_hours", maxAge},
                       {"last_good", lastGood ? Json(app::IsoDateTime(lastGood->endedAt)) : Json()},
                       {"last_drill", lastDrill ? Json{{"result", app::DrillText(lastDrill->drill)},
                                                       {"time", app::IsoDateTime(lastDrill->drillEndedAt)}}
                                                : Json()},
                       {"unreadable_lines", history.unreadableLines},
                       {"runs", std::move(runsShown)}};
    // An indent of -1 keeps the object on one line; the replace handler puts U+FFFD in place of
    // invalid UTF-8 rather than throwing, and ensure_ascii off leaves accented text as it is.
    std::printf("%s\n", json.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

void PrintTable(const app::HistoryFile& history, const app::StatusVerdict& verdict, std::size_t first) {
    const auto& runs = history.runs;
    // The header appears only above at least one run, while the counts and the verdict line follow
    // either way.
    if (!runs.empty())
        std::printf("%-17s  %-16s  %-9s  %-6s  %12s  %s\n", "início", "fim", "resultado", "teste", "tamanho",
                    "arquivo");
    for (std::size_t i = runs.size(); i > first; --i) {
        const auto& run = runs[i - 1];
        // printf pads by bytes, and the header's "início" has a two-byte letter in UTF-8, so 17
        // there lines up with 16 here; a run without a result name shows its cause in the last
        // column.
        std::printf("%-16s  %-16s  %-9s  %-6s  %12llu  %s\n", app::ShortDateTimeText(run.startedAt).c_str(),
                    app::ShortDateTimeText(run.endedAt).c_str(), app::OutcomeText(run.outcome),
                    app::DrillText(run.drill), static_cast<unsigned long long>(run.resultSize),
                    run.resultName.empty() ? run.cause.c_str() : run.resultName.c_str());
    }
    if (history.unreadableLines > 0)
        std::printf("%zu linha(s) do histórico não puderam ser lidas\n", history.unreadableLines);
    std::printf("%s\n", verdict.text.c_str());
}

}  // namespace

int ShowStatus(const std::string& configPath, const StatusOptions& options) {
    const app::HistoryFile history = app::ReadHistoryFile(configPath);
    const double maxAge = options.maxAgeHours ? *options.maxAgeHours : AllowedAgeHours(configPath);
    const app::StatusVerdict verdict = app::JudgeBackups(history, platform::Now(), maxAge);
    const int exitCode = ExitCodeOf(verdict.state);
    // first is 0 for ten runs or fewer, so every run read is printed.
    const std::size_t first = history.runs.size() > kRunsShown ? history.runs.size() - kRunsShown : 0;
    if (options.json)
        PrintJson(history, verdict, exitCode, maxAge, first);
    else
        PrintTable(history, verdict, first);
    return exitCode;
}

}  // namespace cli
