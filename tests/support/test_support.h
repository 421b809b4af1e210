#pragma once
// Small helpers shared by the tests: temporary folders, files, environment and commands.

#include <string>
#include <vector>

namespace testing_support {

// The host's separator of folders in a path, and of folders in a search path (PATH).
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline constexpr char kSearchPathSeparator = ';';
#else
inline constexpr char kSeparator = '/';
inline constexpr char kSearchPathSeparator = ':';
#endif

// A path written with '/' in the host's style: the same on POSIX, '\\' for '/' under Windows.
std::string NativePath(std::string path);

// A fresh folder under the temporary folder, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return path_; }
    // path_, the host's separator, relative written with '/' and given the host's separator
    std::string operator/(const std::string& relative) const { return path_ + kSeparator + NativePath(relative); }

private:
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

// Runs a program with these arguments (no shell between), without the environment variables named
// in unset, and collects its output as it wrote it (under Windows, text lines end in CR LF).
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& unset = {});

// Text written with '\n' in the host's line breaks: the same on POSIX, CR LF under Windows (the text
// files the tool creates there).
std::string HostLines(const std::string& text);

// Output with the CR of every CR LF taken out: what a program wrote in text mode, as on POSIX.
std::string UnixLines(std::string text);

// Sets the file's time of last change to when, "yyyy-mm-dd hh:mm:ss" in local time; false on failure.
bool SetModifiedTime(const std::string& path, const std::string& when);

// Quotes a text for a POSIX shell.
std::string ShellQuote(const std::string& text);

// A path the build system wrote (a path of the building machine) as this system reaches it: the
// same on POSIX; under Wine the building machine's root is the drive Z:.
std::string HostPath(const std::string& buildPath);

// The registry for the life of the object, private to the test: on POSIX a folder of its own
// (FABRANO_REGISTRY); under Windows HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE turned, for this process
// alone, to scratch keys of a key of its own (removed again), so that the system's registry is never
// written. Programs the test starts do not see it.
class PrivateRegistry {
public:
    explicit PrivateRegistry(const std::string& folder);
    ~PrivateRegistry();
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

private:
#ifdef _WIN32
    std::wstring scratch_;
    void* keys_[2] = {};
#else
    ScopedEnvironment folder_;
#endif
};

// True in a Windows program that Wine runs, which some calls answer otherwise than Windows does
// (tests say why they skip).
bool UnderWine();

// The build's program folder (FABRANO_BIN_DIR) and the source tree (FABRANO_SOURCE_DIR).
std::string BinaryFolder();
std::string SourceFolder();

}  // namespace testing_support
