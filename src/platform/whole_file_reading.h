#pragma once
// The one step of a whole-file read that each system takes its own way: following the links a
// reader may trust.

#include <string>

#include "platform/error.h"

namespace platform {

// The name a read opens: path, or where the links at it lead while each is the reader's (or the
// system's). A link of another user's is refused (Operation::Read, Problem::OtherUsersLink): whoever may write its
// folder would choose what is read. What cannot be looked at is left for the open to report.
std::string FollowTrustedLinks(const std::string& path);

}  // namespace platform
