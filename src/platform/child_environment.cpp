/*
 * Builds a child's environment by dropping each entry of ours whose name an added value shares,
 * appending the added values in their order, and on Windows sorting the result by name.
 */
#include "platform/child_environment.h"

#include <algorithm>
#include <string_view>

#include "platform/text_compare.h"

namespace platform {
namespace {

// An entry's name; Windows keeps per-drive folders in entries that start with '=' ("=C:=C:\x").
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=', 1)); }

}  // namespace

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& ours,
                                          const std::vector<std::pair<std::string, std::string>>& added,
                                          EnvironmentNames names) {
    const bool ignoreCase = names == EnvironmentNames::IgnoringCaseSorted;
    auto same = [ignoreCase](std::string_view a, std::string_view b) {
        return ignoreCase ? SameTextIgnoringCase(a, b) : a == b;
    };
    std::vector<std::string> merged;
    for (const std::string& entry : ours) {
        // Every entry of ours with an added name goes, so "PATH=a" is dropped when PATH is added,
        // or on Windows when Path is.
        const bool replaced = std::any_of(added.begin(), added.end(),
                                          [&](const auto& value) { return same(value.first, NameOf(entry)); });
        if (!replaced) merged.push_back(entry);
    }
    for (const auto& [name, value] : added) merged.push_back(name + "=" + value);
    // stable_sort keeps same-named entries, such as two added under one name, in the order they
    // had.
    if (ignoreCase)
        std::stable_sort(merged.begin(), merged.end(), [](const std::string& a, const std::string& b) {
            return LessIgnoringCase(NameOf(a), NameOf(b));
        });
    return merged;
}

}  // namespace platform
