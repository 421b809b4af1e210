/*
 * Turns a run's outcome into the one-line text that is kept and shown, and keeps that text in a
 * small ini file named after the settings file. ShortCause and ToolFailureCause shape a failure's
 * cause from an error message or from the tool's output lines. ResultText writes the line that
 * ReadLastResult parses back, so the "concluído", "cancelado" and "falhou: " forms must stay the
 * same on both sides.
 */
#include "app/history/last_result.h"

#include "app/settings/conversions.h"
#include "app/settings/settings_names.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/path_rules.h"
#include "platform/whole_file.h"

namespace app {
namespace {

// Written before a failure's cause and stripped again when read.
constexpr std::string_view kFailedPrefix = "falhou: ";
constexpr const char* kTimeKey = "LASTRESULTTIME";
constexpr const char* kResultKey = "LASTRESULT";
// Long enough for gbak's first error line with a short path; a hint is no place for more.
constexpr std::size_t kCauseCharacters = 100;

// The first `characters` characters of UTF-8 text; false when it has no more than that.
bool CutCharacters(std::string& text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are skipped, so the count is of characters and a cut never
        // splits one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        // The cut falls at the start of the character at index characters, counting from zero.
        // Cutting "ação!" to 3 keeps "açã".
        if (seen++ == characters) {
            text.resize(i);
            return true;
        }
    }
    return false;
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

}  // namespace

std::string ResultText(const LastResult& result) {
    if (result.succeeded) return kSucceededText;
    if (result.cancelled) return kCancelledText;
    return std::string(kFailedPrefix) + result.cause;
}

std::string LastResultHint(const LastResult& result) {
    return "Último backup: " + ShortDateTimeText(result.endedAt) + " – " + ResultText(result);
}

std::string ShortCause(std::string_view errorText) {
    std::string cause = Trimmed(errorText.substr(0, errorText.find_first_of("\r\n")));
    // One character is left for the ellipsis, so a cut cause has at most kCauseCharacters
    // characters. Blanks left at the end by the cut go before the ellipsis is added.
    if (CutCharacters(cause, kCauseCharacters - 1)) cause = Trimmed(cause) + "…";
    return cause;
}

std::string ToolFailureCause(const std::deque<std::string>& toolLines, const std::string& startError) {
    for (const auto& line : toolLines) {
        const auto error = line.find("ERROR:");
        // The text after "ERROR:" (six characters) is taken only when something is left there; a
        // bare marker is passed over in favour of a later line.
        if (error != std::string::npos && !Trimmed(line.substr(error + 6)).empty())
            return ShortCause(line.substr(error + 6));
    }
    if (!startError.empty()) return ShortCause(startError);
    // With no error line and no start error, a last line that parses as a whole number is given as
    // the exit code.
    long long code = 0;
    if (!toolLines.empty() && platform::TryParseInteger(toolLines.back(), code))
        return "o gbak terminou com o código " + std::to_string(code);
    return "o gbak terminou sem resultado";
}

// "/x/config.ini" gives "/x/config.last.ini".
std::string LastResultPath(const std::string& configPath) { return platform::ChangeFileExt(configPath, ".last.ini"); }

std::optional<LastResult> ReadLastResult(const std::string& configPath) {
    LastResult result;
    std::string text;
    try {
        platform::IniFile file(LastResultPath(configPath));
        // A missing or unparsable time means no kept run, whatever the result key holds.
        if (!TryTextToDateTime(file.ReadString(kSettingsSection, kTimeKey, ""), result.endedAt)) return std::nullopt;
        text = file.ReadString(kSettingsSection, kResultKey, "");
    } catch (const std::exception&) {
        // A file that cannot be opened or read counts as no kept run, never as an error.
        return std::nullopt;
    }
    result.succeeded = text == kSucceededText;
    result.cancelled = text == kCancelledText;
    // Text that is neither known word is a failure. Its cause loses the "falhou: " prefix when it
    // has one and is otherwise the whole text, so an empty result key reads as a failure with an
    // empty cause.
    if (!result.succeeded && !result.cancelled) result.cause = text.rfind(kFailedPrefix, 0) == 0 ? text.substr(kFailedPrefix.size()) : text;
    return result;
}

void WriteLastResult(const std::string& configPath, const LastResult& result) {
    // Writes nothing when configPath does not exist. The whole file is replaced each time, so it
    // only ever holds the latest run.
    if (!platform::PathExists(configPath)) return;
    platform::WriteFileReplacing(LastResultPath(configPath), std::string("[") + kSettingsSection + "]\n" + kTimeKey +
                                                                 "=" + DateTimeToText(result.endedAt) + "\n" +
                                                                 kResultKey + "=" + ResultText(result) + "\n");
}

}  // namespace app
