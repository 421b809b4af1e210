/*
 * Writes each run as one JSON line and reads the lines back into HistoryRun values for status
 * reports. HistoryLine builds an object in a fixed key order, with local times carrying their UTC
 * offset. ReadHistoryFile takes the newest part of the file, splits it into lines and hands each
 * one to RunOfLine. RunOfLine accepts a line only when its top-level start, end and result can be
 * read. The keys and words HistoryLine writes ("ok", "cancelled", "backup", "archive", "drill",
 * "passed", "time") are the ones RunOfLine looks for, so a change on one side needs the same
 * change on the other.
 */
#include "app/history/run_history.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/appended_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/user_folders.h"
#include "platform/whole_file.h"
#include "texts/failure_text.h"

namespace app {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr const char* kDefaultSettingsName = "config.ini";

bool IsoToDateTime(const std::string& text, platform::DateTime& value) {
    platform::DateTimeParts p;
    // Only the leading date and time are read; the offset IsoDateTime appends is ignored.
    // "2026-12-16T03:00:00-03:00" therefore gives the local clock time 16/12/2026 03:00:00.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second) != 6)
        return false;
    return platform::TryEncodeDateTime(p, value);
}

// The text under key when it is a string, else nothing.
const std::string* StringAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    // A key that is present with another type, such as a number, counts as absent.
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

bool DateTimeAt(const Json& object, const char* key, platform::DateTime& value) {
    const std::string* text = StringAt(object, key);
    return text && IsoToDateTime(*text, value);
}

// The name and size of the run's "backup" or "archive" object; false when the run has none.
bool PartAt(const Json& run, const char* part, std::string& name, std::uint64_t& size) {
    const auto found = run.find(part);
    // A part that is missing, is not an object, or has no string name counts as not made.
    if (found == run.end() || !found->is_object()) return false;
    const std::string* text = StringAt(*found, "name");
    if (!text) return false;
    name = *text;
    const auto bytes = found->find("size");
    // A size that is absent or is not an unsigned whole number is left untouched, which is 0 in a
    // fresh HistoryRun.
    if (bytes != found->end() && bytes->is_number_unsigned()) size = bytes->get<std::uint64_t>();
    return true;
}

// The run a line records, read by the keys of its top-level object alone, so that a copy's or a
// drill's "result" is never taken for the run's; nothing when the line is not such an object or
// lacks the run's start, end or result.
std::optional<HistoryRun> RunOfLine(std::string_view line) {
    // Parsing without exceptions: text that is not JSON gives a discarded value, which is no
    // object and so no run.
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    HistoryRun run;
    const std::string* result = StringAt(json, "result");
    if (!result || !DateTimeAt(json, "start", run.startedAt) || !DateTimeAt(json, "end", run.endedAt))
        return std::nullopt;
    // Any result word other than "ok" or "cancelled" reads as a failure.
    run.outcome = *result == "ok"          ? RunOutcome::Ok
                  : *result == "cancelled" ? RunOutcome::Cancelled
                                           : RunOutcome::Failed;
    // A cause is kept only for a failed run, as HistoryLine writes one only then.
    if (const std::string* cause = StringAt(json, "cause"); cause && run.outcome == RunOutcome::Failed)
        run.cause = *cause;
    // The result is the archive when the run packed, else the backup.
    std::string archiveName, backupName;
    const bool packed = PartAt(json, "archive", archiveName, run.archiveSize);
    const bool backedUp = PartAt(json, "backup", backupName, run.backupSize);
    // When both parts are present the archive wins; with neither, resultName stays empty and
    // resultSize stays 0.
    if (packed) {
        run.resultName = archiveName;
        run.resultSize = run.archiveSize;
    } else if (backedUp) {
        run.resultName = backupName;
        run.resultSize = run.backupSize;
    }
    if (const auto drill = json.find("drill"); drill != json.end() && drill->is_object()) {
        const std::string* drillResult = StringAt(*drill, "result");
        // A drill whose result or time cannot be read leaves drill as None; any result word but
        // "passed" reads as a failure.
        if (drillResult && DateTimeAt(*drill, "time", run.drillEndedAt))
            run.drill = *drillResult == "passed" ? DrillOutcome::Passed : DrillOutcome::Failed;
    }
    run.line = std::string(line);
    return run;
}

OrderedJson PartObject(const std::string& name, std::uint64_t size) { return {{"name", name}, {"size", size}}; }

}  // namespace

const char* OutcomeText(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Ok: return "ok";
        case RunOutcome::Failed: return "failed";
        case RunOutcome::Cancelled: return "cancelled";
    }
    // A value outside the enum's cases is written as a failure.
    return "failed";
}

const char* DrillText(DrillOutcome drill) {
    switch (drill) {
        case DrillOutcome::Passed: return "passed";
        case DrillOutcome::Failed: return "failed";
        case DrillOutcome::None: break;
    }
    return "-";
}

std::string HistoryPath(const std::string& configPath) {
    // The default settings file shares the user's state folder; one named by hand keeps its own.
    const std::string state = platform::UserStateFolder();
    // Only the default settings file, and only when a state folder is known, uses history.jsonl in
    // that folder. Any other path gets a file beside it, so "/x/base.ini" gives
    // "/x/base.history.jsonl".
    if (configPath != platform::DefaultSettingsFile(kDefaultSettingsName) || state.empty())
        return platform::ChangeFileExt(configPath, ".history.jsonl");
    return state + "/history.jsonl";
}

std::string IsoDateTime(platform::DateTime local) {
    const auto p = platform::DecodeDateTime(local);
    const int offset = platform::UtcOffsetMinutes(local);
    char text[40];
    // The offset's sign is written apart from its hours and minutes: -180 minutes gives "-03:00",
    // and 330 gives "+05:30".
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    return text;
}

std::string HistoryLine(const HistoryEntry& entry) {
    const auto& facts = entry.facts;
    // The ordered object keeps the keys in the order they are added, so start, end and result open
    // every line.
    OrderedJson line = {{"start", IsoDateTime(entry.startedAt)},
                        {"end", IsoDateTime(entry.endedAt)},
                        {"result", OutcomeText(entry.outcome)}};
    if (entry.outcome == RunOutcome::Failed) line["cause"] = entry.cause;
    if (!facts.backupName.empty()) line["backup"] = PartObject(facts.backupName, facts.backupSize);
    if (!facts.archiveName.empty()) line["archive"] = PartObject(facts.archiveName, facts.archiveSize);
    OrderedJson copies = OrderedJson::array();
    for (const auto& copy : facts.copies) {
        // A copy with no failure text counts as done; any failure text marks it failed and is kept
        // as its cause.
        OrderedJson made = {{"destination", copy.destination}, {"result", copy.failure.empty() ? "ok" : "failed"}};
        if (!copy.failure.empty()) made["cause"] = copy.failure;
        copies.push_back(std::move(made));
    }
    line["copies"] = std::move(copies);
    line["pruned"] = facts.pruned;
    if (facts.drill) {
        OrderedJson drill = {{"result", DrillText(facts.drill->passed ? DrillOutcome::Passed : DrillOutcome::Failed)}};
        if (!facts.drill->passed) drill["cause"] = facts.drill->cause;
        drill["time"] = IsoDateTime(facts.drill->endedAt);
        // Tenths of a second, as the history has always kept them.
        drill["seconds"] = std::round(facts.drill->seconds * 10) / 10;
        line["drill"] = std::move(drill);
    }
    // An indent of -1 writes no line breaks. Non-ASCII UTF-8 is kept as it is, and the replace
    // handler stops stray bytes from making dump throw.
    return line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

void AppendHistory(const std::string& configPath, const HistoryEntry& entry) {
    // The line break is added only here, so each entry ends as one whole line of the file.
    platform::AppendLine(HistoryPath(configPath), HistoryLine(entry) + "\n", kHistorySizeLimit);
}

HistoryFile ReadHistoryFile(const std::string& configPath) {
    HistoryFile history;
    const std::string path = HistoryPath(configPath);
    // No file means an empty history and no readError.
    if (!platform::PathExists(path)) return history;
    std::string whole;
    try {
        whole = platform::ReadLastLines(path, kHistoryReadLimit);
    } catch (const std::exception& error) {
        // A read failure becomes readError text instead of an exception, so a caller gets an empty
        // history together with the reason.
        history.readError = texts::FailureText(error);
        return history;
    }
    std::size_t begin = 0;
    while (begin < whole.size()) {
        auto end = whole.find('\n', begin);
        const bool terminated = end != std::string::npos;
        if (!terminated) end = whole.size();
        const std::string_view line(whole.data() + begin, end - begin);
        // For a last piece without a break, begin moves one past the end, which ends the loop.
        begin = end + 1;
        // Lines of only spaces, tabs or carriage returns are skipped and counted nowhere.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        if (auto run = RunOfLine(line)) {
            history.runs.push_back(std::move(*run));
            // newestUnreadable follows the last whole line seen, so a readable run after a bad
            // line clears it again.
            history.newestUnreadable = false;
        } else if (terminated) {  // a last line still being written is not whole yet
            ++history.unreadableLines;
            history.newestUnreadable = true;
        }
    }
    return history;
}

// The read error and the unreadable counts are dropped here, so a history that cannot be read
// gives no runs.
std::vector<HistoryRun> ReadHistory(const std::string& configPath) { return ReadHistoryFile(configPath).runs; }

}  // namespace app
