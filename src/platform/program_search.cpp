/*
 * Turns a program's base name into the file name for a path style, and turns a search-path string
 * into the absolute folders it lists. The list is split on ':' or ';' by style. SearchPath applies
 * the host style to the PATH variable.
 */
#include "platform/program_search.h"

#include <cctype>

#include "platform/files.h"

namespace platform {
namespace {

// "/x" on POSIX; "c:\x" or "\\server\x" on Windows.
bool IsAbsolute(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) return !path.empty() && path.front() == '/';
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    // Two leading separators of either kind, as in "\\server" or "//server", count as absolute.
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           separator(path[2]);
}

}  // namespace

std::string ExecutableName(std::string_view baseName, PathStyle style) {
    return std::string(baseName) + (style == PathStyle::Windows ? ".exe" : "");
}

std::vector<std::string> SplitSearchPath(std::string_view list, PathStyle style) {
    const char separator = style == PathStyle::Windows ? ';' : ':';
    std::vector<std::string> folders;
    std::size_t start = 0;
    // The "<=" also visits the empty entry after a final separator. For example, "/a:" yields
    // "/a", then an empty entry that IsAbsolute drops. An empty list runs once and returns no
    // folders.
    while (start <= list.size()) {
        auto end = list.find(separator, start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view folder = list.substr(start, end - start);
        if (IsAbsolute(folder, style)) folders.emplace_back(folder);
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> SearchPath() { return SplitSearchPath(EnvironmentValue("PATH")); }

}  // namespace platform
