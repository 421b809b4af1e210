#pragma once
// File-name masks with the Windows meaning: "*" any run, "?" one character, letters compared
// without case, and a final ".*" that also matches a name without a dot ("*.*" matches all).

#include <string_view>

namespace platform {

bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace platform
