#pragma once
// The one exception type of the tool: a failure that carries the text the user is shown.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Replaces the first "%s" or "%d" of a message template, as the system's formatted messages do.
std::string FormatMessage(std::string_view pattern, std::string_view argument);

}  // namespace platform
