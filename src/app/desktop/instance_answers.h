#pragma once
// What one tray application per settings file says, the same on every desktop: the request a later
// launch sends the running one, its answers, and what the later launch then writes on standard
// error.

#include <optional>
#include <string>

namespace app {

inline constexpr char kConfigureRequest[] = "Configurar\n";
inline constexpr char kWindowShownAnswer[] = "mostrada\n";
inline constexpr char kWindowNotShownAnswer[] = "nao-mostrada\n";

// Says what the running application answered; the later launch's exit code (0), or nothing when
// the answer is none of the two.
std::optional<int> TellAnswer(const std::string& settings, const std::string& answer);
// Says the running application did not answer; the later launch's exit code (1).
int TellNoAnswer(const std::string& settings);
// Says the check could not be made, and why; the launch goes on without it.
void TellUnchecked(const std::string& settings, const std::string& reason);

}  // namespace app
