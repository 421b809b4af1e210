/*
 * Recognizes the tool's dated copies in a folder by their names and picks the oldest of them to
 * delete. IsDatedCopy checks a name piece by piece against the destination's name.
 * DatedCopiesToDelete filters a listing through it, sets the run's newest result apart and trims
 * the rest to the count to keep.
 */
#include "app/dated_copies.h"

#include <algorithm>

#include "platform/path_rules.h"

namespace app {
namespace {

constexpr std::size_t kStampDigits = 12;

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "-1" to "-10" and the archive's extension.
bool IsArchiveTail(std::string_view tail) {
    for (std::string_view extension : {".ZIP", ".CAB"}) {
        if (tail.size() <= extension.size() + 1 || tail.substr(tail.size() - extension.size()) != extension) continue;
        std::string_view number = tail.substr(1, tail.size() - extension.size() - 1);
        // A tail such as "-3.ZIP" gives the number "3". "-01.ZIP", "-11.CAB" and "-.ZIP" all fail,
        // the first for its leading zero.
        if (tail[0] != '-' || number.empty() || number.size() > 2 || !AllDigits(number) || number[0] == '0') continue;
        int value = std::stoi(std::string(number));
        if (value >= 1 && value <= 10) return true;
    }
    return false;
}

}  // namespace

bool IsDatedCopy(std::string_view name, std::string_view destinationName) {
    std::string extension = platform::ExtractFileExt(destinationName);
    std::string_view base = destinationName.substr(0, destinationName.size() - extension.size());
    std::string_view prefixEnd = "_";
    // For destination "BASE.FBK" the name must start with "BASE_" and twelve digits, then end in
    // ".FBK" or an archive tail; every comparison is case-sensitive.
    if (name.size() < base.size() + prefixEnd.size() + kStampDigits || name.substr(0, base.size()) != base ||
        name.substr(base.size(), 1) != prefixEnd)
        return false;
    std::string_view stamp = name.substr(base.size() + 1, kStampDigits);
    if (!AllDigits(stamp)) return false;
    std::string_view tail = name.substr(base.size() + 1 + kStampDigits);
    return tail == extension || IsArchiveTail(tail);
}

std::vector<std::string> DatedCopiesToDelete(const std::vector<std::string>& names, std::string_view destinationName,
                                             int keep, std::string_view newest) {
    std::vector<std::string> copies;
    bool newestThere = false;
    for (const auto& name : names) {
        if (!IsDatedCopy(name, destinationName)) continue;
        if (name == newest) newestThere = true;
        else copies.push_back(name);
    }
    // With keep 3, newest present and five other copies, two others may stay, so the first three
    // listed are returned; keep below 1 returns every dated copy but newest.
    std::size_t others = keep < 1 ? 0 : static_cast<std::size_t>(keep) - (newestThere ? 1 : 0);
    if (copies.size() <= others) return {};
    copies.resize(copies.size() - others);
    return copies;
}

}  // namespace app
