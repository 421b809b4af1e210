#include "app/run_history.h"

#include <cstdio>
#include <cstdlib>

#include "platform/appended_file.h"
#include "platform/clock.h"
#include "platform/path_rules.h"
#include "platform/user_folders.h"

namespace app {
namespace {

constexpr const char* kDefaultSettingsName = "config.ini";

const char* OutcomeText(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Ok:
            return "ok";
        case RunOutcome::Failed:
            return "failed";
        case RunOutcome::Cancelled:
            return "cancelled";
    }
    return "failed";
}

}  // namespace

std::string HistoryPath(const std::string& configPath) {
    // The default settings file shares the user's state folder; one named by hand keeps its own.
    const std::string state = platform::UserStateFolder();
    if (configPath != platform::DefaultSettingsFile(kDefaultSettingsName) || state.empty())
        return platform::ChangeFileExt(configPath, ".history.jsonl");
    return state + "/history.jsonl";
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            case '\b':
                json += "\\b";
                break;
            case '\f':
                json += "\\f";
                break;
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
    if (entry.outcome == RunOutcome::Failed) line += ",\"cause\":" + JsonString(entry.cause);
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
    return line + "]}";
}

void AppendHistory(const std::string& configPath, const HistoryEntry& entry) {
    platform::AppendLine(HistoryPath(configPath), HistoryLine(entry) + "\n", kHistorySizeLimit);
}

}  // namespace app
