#pragma once
// The name under which POSIX keeps a process's event: the process id and the token, so that
// opening it by name stands in for duplicating a handle into the opening process.

#include <cstdint>
#include <string>

namespace platform::posix {

std::string ProcessEventName(std::uint32_t processId, std::uint32_t token);

}  // namespace platform::posix
