#include "app/destinations/retention.h"

#include <algorithm>
#include <tuple>

#include "app/destinations/dated_copies.h"

namespace app {
namespace {

// A dated copy's place among the others: its stamp (twelve digits, whose text order is time order),
// then its archive number as a number (a plain copy, numbered 0, before the archives of its minute),
// then its name, so that no two compare equal and the folder's listing order decides nothing.
struct DatedCopy {
    std::string_view stamp;
    int number;
    const std::string* name;

    bool operator<(const DatedCopy& other) const {
        return std::tie(stamp, number, *name) < std::tie(other.stamp, other.number, *other.name);
    }
};

}  // namespace

std::vector<std::string> DatedCopiesToDelete(const std::vector<std::string>& names, std::string_view destinationName,
                                             int keep, std::string_view newest, std::string_view latestStamp) {
    std::vector<DatedCopy> copies;
    bool newestThere = false;
    for (const auto& name : names) {
        if (!IsDatedCopy(name, destinationName) || DatedCopyStamp(name, destinationName) > latestStamp) continue;
        if (name == newest)
            newestThere = true;
        else
            copies.push_back({DatedCopyStamp(name, destinationName), DatedCopyNumber(name, destinationName), &name});
    }
    // A count below one keeps one all the same: the pruning never empties a destination.
    const std::size_t others = static_cast<std::size_t>(std::max(keep, 1)) - (newestThere ? 1 : 0);
    std::sort(copies.begin(), copies.end());
    std::vector<std::string> old;
    for (std::size_t i = 0; i + others < copies.size(); ++i) old.push_back(*copies[i].name);
    return old;
}

}  // namespace app
