#pragma once
// The texts users read of the tool's failures, written in one place from what the platform layer
// tells (operation, name, problem, the system's code): in Portuguese, save the backup manager's and
// the event channel's own, which speak English.

#include <exception>
#include <string>

#include "platform/error.h"

namespace texts {

// The whole sentence: "Não foi possível gravar /backup/BASE.GBK: No space left on device".
std::string FailureText(const platform::Error& error);
// Any exception's text; a platform::Error's as above.
std::string FailureText(const std::exception& error);

// Why alone, for a line that names the file itself: "não pode ser lido: Permission denied".
std::string FailureReason(const platform::Error& error);

}  // namespace texts
