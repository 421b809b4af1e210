#pragma once
// What the two backends' whole-file reads share: how a failed read is worded, and the one step
// each system takes its own way, following the links a reader may trust.

#include <string>

#include "platform/error.h"

namespace platform {

// "Não foi possível ler <path>: <reason>".
Error WholeFileReadError(const std::string& path, const std::string& reason, ErrorKind kind = ErrorKind::Other,
                         int systemCode = 0);

// The name a read opens: path, or where the links at it lead while each is the reader's (or the
// system's). A link of another user's is refused with WholeFileReadError: whoever may write its
// folder would choose what is read. What cannot be looked at is left for the open to report.
std::string FollowTrustedLinks(const std::string& path);

}  // namespace platform
