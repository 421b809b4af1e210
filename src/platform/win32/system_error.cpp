// What GetLastError() values mean to the tool's callers, and their text.

#include <windows.h>

#include "platform/error.h"
#include "platform/win32/handle.h"

namespace platform {

// Sorts a system code into the broad kinds callers act on; any code not listed, 0 among them, is
// Other. Sharing and privilege refusals count as AccessDenied, and a lock conflict, pending I/O or
// a timeout count as WouldBlock.
ErrorKind KindOfSystemError(int systemCode) {
    switch (static_cast<DWORD>(systemCode)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_MOD_NOT_FOUND: return ErrorKind::NotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
        case ERROR_DIR_NOT_EMPTY: return ErrorKind::Exists;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD: return ErrorKind::AccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE: return ErrorKind::NoSpace;
        case ERROR_OPERATION_ABORTED:
        case ERROR_CANCELLED: return ErrorKind::Cancelled;
        case ERROR_LOCK_VIOLATION:
        case ERROR_IO_PENDING:
        case WAIT_TIMEOUT: return ErrorKind::WouldBlock;
        default: return ErrorKind::Other;
    }
}

// Asks the system for the code's message in the default language; the system allocates the buffer
// itself, and LocalFree releases it.
std::string SystemErrorText(int systemCode) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(systemCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? std::wstring_view(buffer, length) : std::wstring_view());
    if (buffer != nullptr) ::LocalFree(buffer);
    // Trims trailing line breaks, spaces and full stops, so "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.' || text.back() == L' '))
        text.pop_back();
    // When the system has no text for the code, the code's number is returned after "error ".
    if (text.empty()) return "error " + std::to_string(systemCode);
    return win32::Narrow(text);
}

}  // namespace platform
