/*
 * Works out how much room the next backup needs and checks a folder's free space against it.
 * RoomForNextBackup takes the size from the newest successful run in the history. LackOfRoom
 * compares that size with the folder's free space and, when it falls short, writes a message with
 * both sizes in readable form.
 */
#include "app/run/free_space.h"

#include <cstdio>

#include "app/history/run_history.h"
#include "platform/error.h"
#include "platform/files.h"

namespace app {
namespace {

// A size as people read it: binary units, one decimal below ten, a decimal comma ("1,2 GB", "830 MB").
std::string SizeText(std::uint64_t bytes) {
    // Anything under one KB is given as a byte count, with the singular form used only for exactly
    // one byte.
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The 1023.95 threshold moves up a unit for values that would round to "1024": 1048575 bytes
    // is 1023.999 KB, so it becomes 0.99999 MB and prints as "1,0 MB".
    while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Values that would round up to "10.0" are printed with no decimal, so the text shows "10" at
    // most and never "10,0".
    if (value < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    std::string result = text;
    // The decimal point from snprintf is changed to the comma the Portuguese text uses.
    if (const auto point = result.find('.'); point != std::string::npos) result[point] = ',';
    return result;
}

}  // namespace

std::optional<std::string> LackOfRoom(const std::string& folder, std::uint64_t needed) {
    std::uint64_t free = 0;
    try {
        free = platform::FreeSpace(folder);
    } catch (const platform::Error&) {
        // If the free space cannot be read, there is no complaint.
        return std::nullopt;
    }
    if (free >= needed) return std::nullopt;
    return "Não há espaço livre suficiente em " + folder + ": " + SizeText(free) + " livres, " + SizeText(needed) +
           " necessários.";
}

std::uint64_t RoomForNextBackup(const std::vector<HistoryRun>& history) {
    // The history is in file order, oldest first, so the search runs from the end. Failed and
    // cancelled runs are skipped.
    for (auto run = history.rbegin(); run != history.rend(); ++run)
        if (run->outcome == RunOutcome::Ok) return run->backupSize + run->archiveSize;
    return 0;
}

}  // namespace app
