#pragma once
// Starting echo_child.exe, the other side of the Windows process tests, which lies beside the test
// program, and reading what it prints.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/process_info.h"

namespace wintest {

inline std::string Child() {
    const std::string self = platform::CurrentProgramPath();
    return self.substr(0, self.find_last_of('\\') + 1) + "echo_child.exe";
}

inline std::unique_ptr<platform::Process> StartChild(std::vector<std::string> arguments,
                                                     std::vector<std::pair<std::string, std::string>> environment = {},
                                                     bool lowPriority = false) {
    arguments.insert(arguments.begin(), Child());
    return platform::Process::Start({Child(), arguments, environment, lowPriority});
}

inline std::string ReadAll(platform::Process& process) {
    std::string output;
    char buffer[7];  // small on purpose: lines arrive in pieces
    while (std::size_t got = process.ReadOutput(buffer, sizeof buffer)) output.append(buffer, got);
    return output;
}

// Reads up to the end of the first line.
inline std::string ReadLine(platform::Process& process) {
    std::string line;
    char c;
    while (process.ReadOutput(&c, 1) == 1 && c != '\n') line += c;
    return line;
}

}  // namespace wintest
