#pragma once
// One program handing the rest of its run to another, as a launcher does.

#include <string>
#include <vector>

namespace platform {

// Runs program in this process's place with arguments (its name first), the same environment and
// standard streams; what it ends with is what this process ends with. Returns only by throwing
// platform::Error (Operation::Execute on program).
[[noreturn]] void HandOverTo(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
