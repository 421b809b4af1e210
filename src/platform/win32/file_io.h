#pragma once
// What the Windows file routines share: opening by a UTF-8 path, whole reads and writes at an
// offset, file times in Unix terms, a file's identity, its real path, and the errors they raise.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#undef FormatMessage  // platform::FormatMessage (error.h) is the tool's own, not the system's macro
#include "platform/error.h"
#include "platform/win32/handle.h"

namespace platform::win32 {

// Every sharing a reader or writer of the tool's files allows: others may read, write, and rename
// or delete the name while it is open.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte a FileBeingWritten holds locked while its writer works, far past any end a file
// reaches, so that the lock never stands in the way of a read or a write of the file's data.
inline constexpr std::uint64_t kWriterAtWorkByte = 0x7FFFFFFFFFFFFFFEull;

// CreateFileW on a UTF-8 path; an empty Handle, with GetLastError() set, when it fails.
Handle OpenPath(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                SECURITY_ATTRIBUTES* security = nullptr);

// Writes all of it at offset (at the file's current position when offset is kAtPosition),
// retrying short writes; false with GetLastError() set.
inline constexpr std::uint64_t kAtPosition = ~std::uint64_t{0};
bool WriteAll(HANDLE file, const void* data, std::size_t size, std::uint64_t offset = kAtPosition);

// Reads up to size bytes at offset, fewer only where the file ends; false with GetLastError() set.
bool ReadAllAt(HANDLE file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got);

// A byte-range lock of one byte at offset; false with GetLastError() set (ERROR_LOCK_VIOLATION
// when another opening holds it and failIfHeld is asked).
bool LockByte(HANDLE file, std::uint64_t offset, bool exclusive, bool failIfHeld);
void UnlockByte(HANDLE file, std::uint64_t offset);

// File times in Unix terms: seconds since 1970 (UTC) and the part of a second in nanoseconds.
struct UnixTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};
UnixTime FromFileTime(const FILETIME& time);
FILETIME ToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

// Which file an opening reaches, whatever its name: the volume and the file's number on it.
struct FileIdentity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool IdentityOf(HANDLE file, FileIdentity& identity);

// The path of what the handle reaches, every link resolved, without the "\\?\" prefix where the
// plain form names the same file; empty when the system cannot tell.
std::string FinalPathOf(HANDLE file);

// The folder part of a path, with its separator ("\\" or "/" as given, or a drive's ":"); empty
// for a bare name.
std::string FolderOf(const std::string& path);

// The text with its letters in upper case, as Windows compares file names: one key for every
// spelling of a path.
std::string UpperCase(const std::string& text);

// Removes the file or empty folder the handle reaches, whatever its name is by then; the handle
// must have been opened with DELETE access. False with GetLastError() set.
bool DeleteThroughHandle(HANDLE file);

// A new file beside target, made under a temporary name that nothing else has (CREATE_NEW), open
// for writing with DELETE access; empty, with GetLastError() set, when it cannot be made.
Handle CreateTemporaryBeside(const std::string& target, std::string& temporaryName, SECURITY_ATTRIBUTES* security);

// Renames from over to, replacing a file there (never writing through a link) and not returning
// before the rename is on disk; false with GetLastError() set.
bool RenameReplacing(const std::string& from, const std::string& to);

}  // namespace platform::win32
