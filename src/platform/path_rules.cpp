/*
 * Implements the path text rules by searching the text from its end. ExtensionStart finds the last
 * full stop and rejects it when a folder delimiter comes after it, and ChangeFileExt and
 * ExtractFileExt both cut at that index. The folder and extension rules share one delimiter set,
 * while the name part uses a wider one on Windows, so the same text can split differently in each
 * style.
 */
#include "platform/path_rules.h"

namespace platform {
namespace {

// Characters that end a folder in the extension and folder rules.
std::string_view FolderDelimiters(PathStyle style) {
    return style == PathStyle::Windows ? std::string_view("\\:") : std::string_view("/:");
}

// Characters that end a folder for the name part, which also honours "/" on Windows.
std::string_view NameDelimiters(PathStyle style) {
    return style == PathStyle::Windows ? std::string_view("\\/:") : std::string_view("/:");
}

}  // namespace

char PathSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string PathSeparatorText(PathStyle style) { return std::string(1, PathSeparator(style)); }

std::string_view::size_type ExtensionStart(std::string_view path, PathStyle style) {
    auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return dot;
    auto folderEnd = path.find_last_of(FolderDelimiters(style));
    // Example: "a.b\c" in Windows style has its dot at 1 and the backslash at 3, so there is no
    // extension; in POSIX style the backslash is plain text and ".b\c" is the extension.
    if (folderEnd != std::string_view::npos && folderEnd > dot) return std::string_view::npos;
    return dot;
}

std::string ChangeFileExt(std::string_view path, std::string_view newExtension, PathStyle style) {
    auto dot = ExtensionStart(path, style);
    std::string result(path.substr(0, dot));
    result += newExtension;
    return result;
}

std::string ExtractFileExt(std::string_view path, PathStyle style) {
    auto dot = ExtensionStart(path, style);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ExtractFileFolder(std::string_view path, PathStyle style) {
    auto end = path.find_last_of(FolderDelimiters(style));
    return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

bool IsAbsolutePath(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) return !path.empty() && path.front() == '/';
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    // OR-ing 0x20 folds an upper-case ASCII letter to lower case, so "C:\x" and "c:\x" both count
    // as a drive path.
    const bool drive = path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                       separator(path[2]);
    // The third character must not be a separator, so "\\server" passes but three leading
    // separators do not.
    const bool share = path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
    return drive || share;
}

std::string ExtractNamePart(std::string_view path, PathStyle style) {
    auto end = path.find_last_of(NameDelimiters(style));
    return end == std::string_view::npos ? std::string(path) : std::string(path.substr(end + 1));
}

}  // namespace platform
