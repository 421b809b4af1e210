#pragma once
// File-name masks with the Windows meaning: "*" any run, "?" one character, letters compared
// without case, and a final ".*" that also matches a name without a dot ("*.*" matches all).

#include <string_view>

namespace platform {

bool MatchesMask(std::string_view name, std::string_view mask);

// Whether a name holds "*" or "?", so that it stands for a mask rather than one exact name.
bool HasWildcards(std::string_view name);

}  // namespace platform
