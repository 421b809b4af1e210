/*
 * Picks the dated copies to delete in one destination; the run's newest copy and stamps after
 * latestStamp are never picked.
 */
#include "app/retention.h"

#include "app/dated_copies.h"

namespace app {

std::vector<std::string> DatedCopiesToDelete(const std::vector<std::string>& names, std::string_view destinationName,
                                             int keep, std::string_view newest, std::string_view latestStamp) {
    std::vector<std::string> copies;
    bool newestThere = false;
    for (const auto& name : names) {
        if (!IsDatedCopy(name, destinationName) || DatedCopyStamp(name, destinationName) > latestStamp) continue;
        if (name == newest) newestThere = true;
        else copies.push_back(name);
    }
    // The newest counts against keep, and the copies listed first go: keep 3, newest present, four
    // others gives others 2, so two are deleted.
    std::size_t others = keep < 1 ? 0 : static_cast<std::size_t>(keep) - (newestThere ? 1 : 0);
    if (copies.size() <= others) return {};
    copies.resize(copies.size() - others);
    return copies;
}

}  // namespace app
