#include "platform/canonical_path.h"

#include <windows.h>

#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

// The path made absolute, with "." and ".." steps and doubled separators gone; as given when the
// system cannot.
std::string FullPath(const std::string& path) {
    const std::wstring wide = win32::Wide(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return win32::Narrow(full);
        }
        full.resize(length);
    }
}

// Where what stands at path really is, links resolved; empty when it cannot be opened.
std::string RealPath(const std::string& path) {
    win32::Handle opened =
        win32::OpenPath(path, FILE_READ_ATTRIBUTES, win32::kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    return opened.Valid() ? win32::FinalPathOf(opened.Get()) : std::string();
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
    const std::string full = FullPath(path);
    if (std::string real = RealPath(full); !real.empty()) return real;
    const std::string::size_type separator = full.find_last_of("\\/");
    if (separator == std::string::npos) return full;
    const std::string folder = RealPath(full.substr(0, separator + 1));
    if (folder.empty()) return full;
    return (folder.back() == '\\' ? folder : folder + "\\") + full.substr(separator + 1);
}

}  // namespace platform
