#include "platform/appended_file.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "platform/bounded_wait.h"
#include "platform/canonical_path.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/stable_hash.h"
#include "platform/user_folders.h"
#include "platform/whole_file.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {
namespace {

using win32::Handle;

Error AppendError(const std::string& path, DWORD code) {
    return SystemFailure(Operation::Write, path, static_cast<int>(code));
}

// The lock every appender of the file at path takes, so that one line is written, undone or
// trimmed at a time. It cannot be the file itself: Windows renames nothing over a file that is
// held open, and the trimming renames a new file over it. A file of the user's own instead, in
// the user's lock folder, keyed by the file's real path.
Handle TakeAppendersLock(const std::string& path) {
    constexpr std::chrono::seconds kLockBound{10};
    std::string lockPath;
    try {
        lockPath = UserLockFolder() + "\\" + StableHash(win32::UpperCase(CanonicalPath(path))) + ".append.lock";
    } catch (const Error& error) {
        throw Error(Operation::Write, path, error);
    }
    win32::NewObjectSecurity security;
    Handle lock =
        win32::OpenPath(lockPath, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, security.Attributes());
    if (!lock.Valid()) throw AppendError(path, ::GetLastError());
    if (const auto flaw = win32::WhyNotOwnFile(lock.Get()))
        throw Error(Operation::Write, path, flaw->As(Operation::UseLock, lockPath));
    const bool locked = WaitInSlices(
        [&](std::chrono::milliseconds slice) {
            if (win32::LockByte(lock.Get(), 0, true, true)) return true;
            if (::GetLastError() != ERROR_LOCK_VIOLATION) throw AppendError(path, ::GetLastError());
            // A lock that fails at once has no time-out of its own: look again shortly.
            ::Sleep(static_cast<DWORD>(std::min<long long>(slice.count(), 5)));
            return false;
        },
        kLockBound);
    if (!locked)
        throw Error(Operation::Write, path, Problem::HeldTooLong, ErrorKind::WouldBlock,
                    {std::to_string(kLockBound.count()) + " s"});
    return lock;
}

// The file at path open for appending, never through a link and never a device. Only a file of
// the user's own, or of the folder's owner (who could replace it anyway, as a service whose
// settings an administrator runs), is written.
Handle OpenForAppending(const std::string& path, LARGE_INTEGER& size) {
    const std::string folder = win32::FolderOf(path);
    Handle folderItself = win32::OpenPath(folder.empty() ? "." : folder, READ_CONTROL, win32::kShareAll, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS);
    std::vector<unsigned char> folderOwner =
        folderItself.Valid() ? win32::OwnerSid(folderItself.Get()) : std::vector<unsigned char>();
    win32::NewObjectSecurity security;
    Handle out = win32::OpenPath(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, win32::kShareAll, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, security.Attributes());
    if (!out.Valid()) throw AppendError(path, ::GetLastError());
    if (const auto flaw = win32::WhyNotOwnFile(out.Get(), folderOwner.empty() ? nullptr : PSID(folderOwner.data())))
        throw flaw->As(Operation::Write, path);
    if (!::GetFileSizeEx(out.Get(), &size)) throw AppendError(path, ::GetLastError());
    return out;
}

}  // namespace

void AppendLine(const std::string& path, std::string_view line, std::size_t sizeLimit) {
    CreateFolderPath(win32::FolderOf(path));
    Handle lock = TakeAppendersLock(path);
    LARGE_INTEGER size{};
    Handle out = OpenForAppending(path, size);
    // Written whole or not at all: what a full disk let through is cut off again, so that no half
    // line stays to merge with the next one.
    if (!win32::WriteAll(out.Get(), line.data(), line.size(), static_cast<std::uint64_t>(size.QuadPart))) {
        const DWORD code = ::GetLastError();
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile = size;
        ::SetFileInformationByHandle(out.Get(), FileEndOfFileInfo, &end, sizeof end);
        throw AppendError(path, code);
    }
    if (!out.Close()) throw AppendError(path, ::GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) + line.size() > sizeLimit) {
        // The line is in. A reader that holds the file without letting it be replaced (an editor,
        // a viewer) only puts the trimming off to a later append.
        try {
            WriteFileReplacing(path, ReadLastLines(path, sizeLimit / 2));
        } catch (const Error& error) {
            if (error.Kind() != ErrorKind::AccessDenied) throw;
        }
    }
}

}  // namespace platform
