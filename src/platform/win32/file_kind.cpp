#include "platform/file_kind.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

// The Unix bits a Windows file shows: everyone reads, the user writes unless it is read-only;
// folders are searched.
std::uint32_t PermissionsOf(DWORD attributes) {
    std::uint32_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) permissions |= 0111;
    return permissions;
}

FileKind KindOf(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::PlainFile;
}

void Describe(FileKindInfo& found, DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
    found.kind = KindOf(attributes);
    found.permissions = PermissionsOf(attributes);
    found.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    found.modifiedSeconds = win32::FromFileTime(written).seconds;
}

}  // namespace

FileKindInfo FileKindAt(const std::string& path) {
    FileKindInfo found;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        const int code = static_cast<int>(::GetLastError());
        if (KindOfSystemError(code) != ErrorKind::NotFound) {
            found.kind = FileKind::Other;
            found.readError = SystemErrorText(code);
        }
        return found;
    }
    Describe(found, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
    if (found.kind != FileKind::PlainFile && found.kind != FileKind::Folder) return found;
    // Opened as what it was seen to be, never following a link that took the name since; a folder
    // for listing and searching, a file for reading. What was opened is what is described.
    const bool folder = found.kind == FileKind::Folder;
    win32::Handle opened = win32::OpenPath(
        path, folder ? FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES : GENERIC_READ, win32::kShareAll,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!opened.Valid() || !::GetFileInformationByHandle(opened.Get(), &info)) {
        found.readError = SystemErrorText(static_cast<int>(::GetLastError()));
        return found;
    }
    Describe(found, info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
    if (!folder && ::GetFileType(opened.Get()) != FILE_TYPE_DISK) found.kind = FileKind::Other;
    found.readable = found.kind == (folder ? FileKind::Folder : FileKind::PlainFile);
    return found;
}

}  // namespace platform
