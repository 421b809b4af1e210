// The test helpers that need the POSIX system.

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>

#include "test_support.h"

namespace testing_support {

// mkdtemp replaces the XXXXXX in place and creates the folder, so the name is unique when it
// returns.
TemporaryFolder::TemporaryFolder() {
    char pattern[] = "/tmp/fabrano-test-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied before setenv, which may replace the storage getenv pointed to.
    if (const char* old = ::getenv(name_.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    // A variable that was unset before is removed rather than left as an empty value.
    if (hadValue_)
        ::setenv(name_.c_str(), oldValue_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult result;
    // 2>&1 merges standard error into the one pipe that is read.
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    int status = ::pclose(pipe);
    // A child ended by a signal, or a failed popen, leaves exitCode at -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& unset) {
    // env -u removes each named variable before starting the program, and every word is
    // shell-quoted so that its content reaches the program unchanged.
    std::string commandLine = "env";
    for (const std::string& name : unset) commandLine += " -u " + ShellQuote(name);
    commandLine += " " + ShellQuote(program);
    for (const std::string& argument : arguments) commandLine += " " + ShellQuote(argument);
    return RunCommand(commandLine);
}

bool SetModifiedTime(const std::string& path, const std::string& when) {
    return RunCommand("touch -m -d " + ShellQuote(when) + " " + ShellQuote(path)).exitCode == 0;
}

// The registry folder is passed through FABRANO_REGISTRY for the lifetime of the object.
PrivateRegistry::PrivateRegistry(const std::string& folder) : folder_("FABRANO_REGISTRY", folder) {}

PrivateRegistry::~PrivateRegistry() = default;

bool UnderWine() { return false; }

std::string HostPath(const std::string& buildPath) { return buildPath; }

}  // namespace testing_support
