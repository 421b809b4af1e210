/*
 * Reads the tool's verbose output one line at a time, after stripping the tool's prefix and the
 * spaces around the message. TableCounts opens an entry when a table's data begins and records the
 * count lines that follow. RestoreOutput feeds the same lines to TableCounts and also keeps the
 * first error line and the first offline notice.
 */
#include "ibman/restore_output.h"

#include <cctype>
#include <charconv>

namespace ibman {
namespace {

constexpr std::string_view kToolPrefix = "gbak:";

// The line without the tool's prefix and the spaces around it.
std::string_view Message(std::string_view line) {
    if (line.substr(0, kToolPrefix.size()) == kToolPrefix) line.remove_prefix(kToolPrefix.size());
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    return line;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

void TableCounts::Take(std::string_view line) {
    const auto message = Message(line);
    for (std::string_view start : {"writing data for table ", "restoring data for table "}) {
        if (!StartsWith(message, start)) continue;
        // Each naming adds a new entry, even for a name seen before; CountOf then finds the first
        // one.
        counts_.emplace_back(std::string(message.substr(start.size())), 0);
        return;
    }
    // Count lines that come before any table has been named are ignored.
    if (counts_.empty()) return;
    std::uint64_t count = 0;
    // For example, "1200 records written" parses 1200 and leaves the rest as " records written". A
    // message that does not start with a digit fails the parse and is skipped.
    const auto [end, error] = std::from_chars(message.data(), message.data() + message.size(), count);
    const std::string_view rest(end, message.data() + message.size() - end);
    // The count grows as the table's data goes on; the last one stands.
    if (error == std::errc() && (rest == " records written" || rest == " records restored"))
        counts_.back().second = count;
}

std::uint64_t TableCounts::CountOf(const std::string& table) const {
    for (const auto& [name, count] : counts_)
        if (name == table) return count;
    return 0;
}

void RestoreOutput::Take(std::string_view line) {
    counts_.Take(line);
    const auto message = Message(line);
    // Only the first line of each kind is kept; later ones are not recorded.
    if (firstError_.empty() && StartsWith(message, "ERROR:")) firstError_ = std::string(message);
    if (notOnline_.empty() && message.find("is not online") != std::string_view::npos)
        notOnline_ = std::string(message);
}

}  // namespace ibman
