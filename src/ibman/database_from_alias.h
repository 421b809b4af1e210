#pragma once
// Database paths of named aliases, for a manager given an alias instead of a path. The aliases live in
// an INI file, one section per alias with its parameters as name=value lines: $FABRANO_ALIASES, else
// aliases.ini in the user's fabrano configuration folder.

#include <string>

namespace ibman {

// The alias's "SERVER NAME" parameter (any letter case), empty when it has none. Throws
// platform::Error when the alias is not defined.
std::string DatabaseFromAlias(const std::string& aliasName);

}  // namespace ibman
