/*
 * Writes each run as one line of JSON appended to a history file, and reads those lines back.
 * HistoryLine builds the line in a fixed field order: the run's own fields come first, then the
 * backup, archive, copies and pruned lists, and the drill comes last. ReadHistory uses no full
 * parser. It searches for the first match of each key, which relies on that order, and skips any
 * line that is not whole or lacks a readable start, end or result.
 */
#include "app/run_history.h"

#include <cstdio>
#include <cstdlib>

#include "platform/appended_file.h"
#include "platform/clock.h"
#include "platform/path_rules.h"
#include "platform/user_folders.h"
#include "platform/whole_file.h"

namespace app {
namespace {

constexpr const char* kDefaultSettingsName = "config.ini";

// The JSON string starting at the quote at pos, unescaped; false when it is not one.
bool JsonStringAt(std::string_view line, std::size_t pos, std::string& text) {
    // The value must begin at a quote; a number or an object there does not count as a string.
    if (pos >= line.size() || line[pos] != '"') return false;
    text.clear();
    for (std::size_t i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash at the very end of the line means the string never closed.
        if (++i >= line.size()) return false;
        switch (line[i]) {
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'u': {
                // The writer escapes only control characters this way.
                if (i + 4 >= line.size()) return false;
                text += static_cast<char>(std::strtol(std::string(line.substr(i + 1, 4)).c_str(), nullptr, 16));
                i += 4;
                break;
            }
            // Other escapes, such as \" and \\, yield the character that follows the backslash.
            default: text += line[i];
        }
    }
    // If the line ends before a closing quote, the string is not taken.
    return false;
}

// The value of the first "key": in the line from `from` on. The writer puts the run's own fields
// before the nested ones that share their keys, so the first is the run's.
std::size_t ValueOf(std::string_view line, std::string_view key, std::size_t from = 0) {
    const auto at = line.find("\"" + std::string(key) + "\":", from);
    // The returned position lies just past the quoted key and its colon, which is key length plus
    // 3. For "size" found at 10, the value starts at 17. No whitespace is skipped, so only the
    // writer's compact form matches.
    return at == std::string_view::npos ? at : at + key.size() + 3;
}

bool StringField(std::string_view line, std::string_view key, std::string& text, std::size_t from = 0) {
    const auto at = ValueOf(line, key, from);
    return at != std::string_view::npos && JsonStringAt(line, at, text);
}

// The name and size of the run's "backup" or "archive" object; false when the line has none.
bool PartField(std::string_view line, std::string_view part, std::string& name, std::uint64_t& size) {
    const auto at = ValueOf(line, part);
    // The search for "name" starts at the part's value, so it finds the part's own name.
    if (at == std::string_view::npos || !StringField(line, "name", name, at)) return false;
    const auto sizeAt = ValueOf(line, "size", at);
    // The size is read from the digits at that point; if there is no size key, size keeps its
    // earlier value.
    if (sizeAt != std::string_view::npos) size = std::strtoull(line.data() + sizeAt, nullptr, 10);
    return true;
}

bool IsoToDateTime(const std::string& text, platform::DateTime& value) {
    platform::DateTimeParts p;
    // All six fields must parse. The trailing UTC offset is not read, so the time is taken as the
    // local time that was written.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second) != 6)
        return false;
    return platform::TryEncodeDateTime(p, value);
}

}  // namespace

const char* OutcomeText(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Ok: return "ok";
        case RunOutcome::Failed: return "failed";
        case RunOutcome::Cancelled: return "cancelled";
    }
    // A value outside the enum is written as "failed".
    return "failed";
}

const char* DrillText(DrillOutcome drill) {
    switch (drill) {
        case DrillOutcome::Passed: return "passed";
        case DrillOutcome::Failed: return "failed";
        case DrillOutcome::None: break;
    }
    // A run with no drill gets "-".
    return "-";
}

std::string HistoryPath(const std::string& configPath) {
    // The default settings file shares the user's state folder; one named by hand keeps its own.
    const std::string state = platform::UserStateFolder();
    // Any settings file other than the default gets the history beside it, for example "site.ini"
    // becomes "site.history.jsonl". The default file uses the user's state folder only when that
    // folder is known.
    if (configPath != platform::DefaultSettingsFile(kDefaultSettingsName) || state.empty())
        return platform::ChangeFileExt(configPath, ".history.jsonl");
    return state + "/history.jsonl";
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        // The byte is read as unsigned so that bytes of 0x80 and above, such as UTF-8 text, pass
        // through unescaped instead of looking like control characters.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\t': json += "\\t"; break;
            case '\b': json += "\\b"; break;
            case '\f': json += "\\f"; break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    json += escaped;
                } else {
                    json += c;
                }
        }
    }
    return json + "\"";
}

std::string IsoDateTime(platform::DateTime local) {
    const auto p = platform::DecodeDateTime(local);
    // The offset is in minutes and sign-split into hours and minutes, so -180 becomes "-03:00".
    const int offset = platform::UtcOffsetMinutes(local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    return text;
}

std::string HistoryLine(const HistoryEntry& entry) {
    const auto& facts = entry.facts;
    std::string line = "{\"start\":" + JsonString(IsoDateTime(entry.startedAt)) +
                       ",\"end\":" + JsonString(IsoDateTime(entry.endedAt)) +
                       ",\"result\":" + JsonString(OutcomeText(entry.outcome));
    // A cause is written only for a failed run; a cancelled run has none on the line.
    if (entry.outcome == RunOutcome::Failed) line += ",\"cause\":" + JsonString(entry.cause);
    // The backup and archive objects appear only when they have a name. ReadHistory takes the
    // archive as the run's result when both are present.
    if (!facts.backupName.empty())
        line += ",\"backup\":{\"name\":" + JsonString(facts.backupName) +
                ",\"size\":" + std::to_string(facts.backupSize) + "}";
    if (!facts.archiveName.empty())
        line += ",\"archive\":{\"name\":" + JsonString(facts.archiveName) +
                ",\"size\":" + std::to_string(facts.archiveSize) + "}";
    line += ",\"copies\":[";
    for (std::size_t i = 0; i < facts.copies.size(); ++i) {
        const auto& copy = facts.copies[i];
        line += std::string(i ? "," : "") + "{\"destination\":" + JsonString(copy.destination) +
                ",\"result\":" + JsonString(copy.failure.empty() ? "ok" : "failed");
        if (!copy.failure.empty()) line += ",\"cause\":" + JsonString(copy.failure);
        line += "}";
    }
    line += "],\"pruned\":[";
    for (std::size_t i = 0; i < facts.pruned.size(); ++i) line += (i ? "," : "") + JsonString(facts.pruned[i]);
    line += "]";
    // Last on the line: its keys repeat the run's, which a reader finds first.
    if (facts.drill) {
        char seconds[32];
        // The seconds are written with one decimal as a bare JSON number, not as a string.
        std::snprintf(seconds, sizeof seconds, "%.1f", facts.drill->seconds);
        line += ",\"drill\":{\"result\":" + JsonString(DrillText(facts.drill->passed ? DrillOutcome::Passed : DrillOutcome::Failed));
        if (!facts.drill->passed) line += ",\"cause\":" + JsonString(facts.drill->cause);
        line += ",\"time\":" + JsonString(IsoDateTime(facts.drill->endedAt)) + ",\"seconds\":" + seconds + "}";
    }
    return line + "}";
}

void AppendHistory(const std::string& configPath, const HistoryEntry& entry) {
    // Every line ends in a newline, which ReadHistory needs before it will take the line.
    platform::AppendLine(HistoryPath(configPath), HistoryLine(entry) + "\n", kHistorySizeLimit);
}

std::vector<HistoryRun> ReadHistory(const std::string& configPath) {
    std::vector<HistoryRun> runs;
    std::string whole;
    try {
        whole = platform::ReadWholeFile(HistoryPath(configPath));
    } catch (const std::exception&) {
        // A missing or unreadable history file reads as an empty history.
        return runs;
    }
    std::size_t begin = 0;
    while (begin < whole.size()) {
        auto end = whole.find('\n', begin);
        if (end == std::string::npos) end = whole.size();  // a line still being written is not whole
        const std::string_view line(whole.data() + begin, end - begin);
        // A final chunk with no newline may be half written, so it is skipped.
        const bool wholeLine = end < whole.size();
        begin = end + 1;
        HistoryRun run;
        std::string start, ended, result;
        if (!wholeLine || !StringField(line, "start", start) || !StringField(line, "end", ended) ||
            !StringField(line, "result", result) || !IsoToDateTime(start, run.startedAt) ||
            !IsoToDateTime(ended, run.endedAt))
            continue;
        // Any result other than "ok" or "cancelled" is read as failed.
        run.outcome = result == "ok"          ? RunOutcome::Ok
                      : result == "cancelled" ? RunOutcome::Cancelled
                                              : RunOutcome::Failed;
        if (run.outcome == RunOutcome::Failed) StringField(line, "cause", run.cause);
        // The result is the archive when the run packed, else the backup.
        std::string archiveName, backupName;
        const bool packed = PartField(line, "archive", archiveName, run.archiveSize);
        const bool backedUp = PartField(line, "backup", backupName, run.backupSize);
        if (packed) {
            run.resultName = archiveName;
            run.resultSize = run.archiveSize;
        } else if (backedUp) {
            run.resultName = backupName;
            run.resultSize = run.backupSize;
        }
        // The drill's "result" and "time" are searched for from the drill key onward, past the
        // run's own "result" and those of the copies that come earlier on the line.
        const auto drill = ValueOf(line, "drill");
        std::string drillResult, drillTime;
        if (drill != std::string_view::npos && StringField(line, "result", drillResult, drill) &&
            StringField(line, "time", drillTime, drill) && IsoToDateTime(drillTime, run.drillEndedAt))
            run.drill = drillResult == "passed" ? DrillOutcome::Passed : DrillOutcome::Failed;
        // The raw line is kept alongside the parsed fields.
        run.line = std::string(line);
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace app
