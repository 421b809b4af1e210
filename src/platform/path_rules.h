#pragma once
// Path text rules (extension, folder part, name part) for both path styles, so that the
// Windows rules stay tested on Linux with the Windows examples.

#include <string>
#include <string_view>

namespace platform {

enum class PathStyle { Windows, Posix };

// The style of the machine the program runs on.
constexpr PathStyle HostPathStyle() {
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

// "\\" on Windows, "/" on POSIX: the separator the tool appends when it builds a path.
char PathSeparator(PathStyle style = HostPathStyle());
std::string PathSeparatorText(PathStyle style = HostPathStyle());

// Index of the extension's full stop: the last "." with no separator or ":" after it; npos when none.
std::string_view::size_type ExtensionStart(std::string_view path, PathStyle style = HostPathStyle());

// The path with its extension replaced by newExtension (appended when it has none).
std::string ChangeFileExt(std::string_view path, std::string_view newExtension,
                          PathStyle style = HostPathStyle());

// The extension, full stop included; empty when the path has none.
std::string ExtractFileExt(std::string_view path, PathStyle style = HostPathStyle());

// The folder part: everything up to and including the last separator or ":".
std::string ExtractFileFolder(std::string_view path, PathStyle style = HostPathStyle());

// Whether the path names its place from a root, whatever the current folder: "/x" (POSIX);
// "C:\\x", "C:/x" or "\\\\server\\share" (Windows).
bool IsAbsolutePath(std::string_view path, PathStyle style = HostPathStyle());

// The text after the last "\\", "/" or ":" (Windows), "/" or ":" (POSIX); the whole text without one.
std::string ExtractNamePart(std::string_view path, PathStyle style = HostPathStyle());

}  // namespace platform
