#pragma once
// Small helpers shared by the tests: temporary folders, files, environment and commands.

#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the temporary folder, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return path_; }
    // path_, the host's separator, relative
    std::string operator/(const std::string& relative) const { return path_ + kSeparator + relative; }

private:
#ifdef _WIN32
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif
    std::string path_;
};

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    bool hadValue_ = false;
    std::string oldValue_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
void MakeFolders(const std::string& path);

// Names of the entries of a folder, sorted.
std::vector<std::string> FolderNames(const std::string& path);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};
// Runs a shell command line (test code only) and collects its output.
CommandResult RunCommand(const std::string& commandLine);

// Quotes a text for a POSIX shell.
std::string ShellQuote(const std::string& text);

// A path the build system wrote (a path of the building machine) as this system reaches it: the
// same on POSIX; under Wine the building machine's root is the drive Z:.
std::string HostPath(const std::string& buildPath);

// The build's program folder (FABRANO_BIN_DIR) and the source tree (FABRANO_SOURCE_DIR).
std::string BinaryFolder();
std::string SourceFolder();

}  // namespace testing_support
