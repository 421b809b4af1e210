/*
 * Provides the shared test helpers that need only the standard library: reading and writing files
 * in binary mode, listing a folder sorted, converting separators and line ends, quoting for a
 * POSIX shell, and finding the build and source folders. It also holds TemporaryFolder's
 * destructor, while its constructor and the command and registry helpers live in the platform
 * files. Paths flow through NativePath and HostPath so that one test text works on each host.
 */
#include "test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

// Each call takes the error_code overloads so that the destructor never throws; entries that
// cannot be reached are skipped.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Read-only files and folders made by a test must not stop the cleaning.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& content) {
    // Binary mode writes CR LF and other bytes exactly as given, without text-mode translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps CR LF, which the log tests compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> FolderNames(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified, so names are sorted to allow comparison with a
    // fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = kSeparator;
    return path;
}

std::string HostLines(const std::string& text) {
#ifdef _WIN32
    std::string lines;
    for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
#else
    return text;
#endif
}

// Drops a CR only when an LF directly follows it: "a\r\nb\r" becomes "a\nb\r".
std::string UnixLines(std::string text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
    return lines;
}

// Each quote becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The environment variable, when set, overrides the path fixed at build time.
std::string BinaryFolder() {
    const char* folder = ::getenv("FABRANO_BIN_DIR");
    return folder ? folder : HostPath(FABRANO_TEST_BIN_DIR);
}

std::string SourceFolder() {
    const char* folder = ::getenv("FABRANO_SOURCE_DIR");
    return folder ? folder : HostPath(FABRANO_TEST_SOURCE_DIR);
}

}  // namespace testing_support
