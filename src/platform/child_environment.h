#pragma once
// The environment a child process starts with: ours, with the added values in place of the
// same-named ones, in the form each system wants.

#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class EnvironmentNames {
    CaseSensitive,       // POSIX: names are case-sensitive, the order is ours
    IgnoringCaseSorted,  // Windows: names compare without case, and the block is sorted by name
};

// ours holds "NAME=value" entries; added the values to set. An entry of ours whose name an added
// value has is left out, so that the child never sees the name twice.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& ours,
                                          const std::vector<std::pair<std::string, std::string>>& added,
                                          EnvironmentNames names);

}  // namespace platform
