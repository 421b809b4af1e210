#pragma once
// How the latest backup run went, for the tray's hint and the notice of a failed scheduled run:
// when it ended, and "concluído" or the failure's cause in a line. It is kept beside config.ini,
// in a file of the tool's own (config.ini's name with ".last.ini"), so that a restart still knows
// it and a failed run leaves the settings file as it was. With the registry store in use there is
// no such file, and the result lives as long as the program.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace app {

struct LastResult {
    platform::DateTime endedAt = 0;
    bool succeeded = false;
    std::string cause;       // why the run failed, one short line; empty otherwise
    bool cancelled = false;  // stopped by the user or a signal, which is no failure
};

inline constexpr const char* kSucceededText = "concluído";
inline constexpr const char* kCancelledText = "cancelado";
// The cause of a run whose tool was stopped, as the history keeps it.
inline constexpr const char* kCancelledCause = "o backup foi cancelado";

// "concluído", "cancelado", or "falhou: " and the cause.
std::string ResultText(const LastResult& result);
// "Último backup: dd/mm/yyyy hh:nn – " and the result text.
std::string LastResultHint(const LastResult& result);

// The first line of an error's message, cut to a length a hint can show.
std::string ShortCause(std::string_view errorText);
// Why the backup tool failed: its first error message, else why it could not start, else its exit
// code as its last line gives it.
std::string ToolFailureCause(const std::deque<std::string>& toolLines, const std::string& startError);

// Where the result of runs with the settings in configPath is kept.
std::string LastResultPath(const std::string& configPath);
// Nothing when no run was kept there or the file cannot be read.
std::optional<LastResult> ReadLastResult(const std::string& configPath);
// Replaces the kept result, only while config.ini is the store in use; throws platform::Error when
// the file cannot be written (a link in its place is refused, never written through).
void WriteLastResult(const std::string& configPath, const LastResult& result);

}  // namespace app
