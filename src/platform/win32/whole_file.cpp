#include "platform/whole_file.h"

#include <windows.h>

#include <memory>

#include "platform/error.h"
#include "platform/read_only_file.h"
#include "platform/whole_file_reading.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {
namespace {

using win32::Handle;
using win32::kShareAll;
using win32::OpenPath;

Error WriteError(const std::string& path, DWORD code) {
    return SystemFailure(Operation::Write, path, static_cast<int>(code));
}

Error ReadError(const std::string& path, DWORD code) {
    return SystemFailure(Operation::Read, path, static_cast<int>(code));
}

// What stands at path itself, a link not followed, looked at without being read; empty, with
// GetLastError() set, when there is nothing or it cannot be opened.
Handle OpenItself(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    Handle itself = OpenPath(path, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (itself.Valid() && !::GetFileInformationByHandle(itself.Get(), &info)) return Handle();
    return itself;
}

bool IsLinkInfo(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Failures after which the other way may still work: the folder takes no new file, the owner
// cannot be given, or the name cannot be renamed over while others hold the file open.
bool OtherWayMayWork(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_INVALID_OWNER ||
           code == ERROR_SHARING_VIOLATION;
}

// The atomic way: a temporary file beside target gets the content, the access (accessFrom's, an
// opening of the file replaced, when given; access otherwise) and a flush, then is renamed over
// target. False, with GetLastError() set and nothing changed, when this way cannot be taken (see
// OtherWayMayWork); throws on any other failure. The temporary file never outlives a failure.
bool ReplaceThroughTemporary(const std::string& target, std::string_view content, Handle& accessFrom,
                             FileAccess access) {
    win32::NewObjectSecurity security(access);
    std::string temporaryName;
    Handle out = win32::CreateTemporaryBeside(target, temporaryName, security.Attributes());
    DWORD failure = out.Valid() ? ERROR_SUCCESS : ::GetLastError();
    bool otherWay = !out.Valid() && OtherWayMayWork(failure);
    if (out.Valid()) {
        if ((accessFrom.Valid() && !win32::HandOnAccess(accessFrom.Get(), out.Get())) ||
            !win32::WriteAll(out.Get(), content.data(), content.size()) || !::FlushFileBuffers(out.Get())) {
            failure = ::GetLastError();
            win32::DeleteThroughHandle(out.Get());
        } else if (!out.Close()) {
            failure = ::GetLastError();
            ::DeleteFileW(win32::Wide(temporaryName).c_str());
        }
    }
    // Any opening of the target, ours too, keeps the system from renaming over it.
    accessFrom.Close();
    if (failure == ERROR_SUCCESS) {
        if (win32::RenameReplacing(temporaryName, target)) return true;
        failure = ::GetLastError();
        otherWay = OtherWayMayWork(failure);
        ::DeleteFileW(win32::Wide(temporaryName).c_str());
    }
    if (!otherWay) throw WriteError(target, failure);
    ::SetLastError(failure);
    return false;
}

// The way left when the real file's folder takes no new file or the file cannot be renamed over:
// the file itself is rewritten. Room is taken first, so that a full disk stops the update before
// the old content is touched.
void RewriteInPlace(const std::string& real, const std::string& shownName, std::string_view content) {
    Handle out = OpenPath(real, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    LARGE_INTEGER size{};
    if (!out.Valid() || !::GetFileSizeEx(out.Get(), &size)) throw WriteError(shownName, ::GetLastError());
    const auto wanted = static_cast<LONGLONG>(content.size());
    // A smaller allocation than the file's size would cut it short: only a larger one is asked.
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = wanted;
    if (wanted > size.QuadPart && !::SetFileInformationByHandle(out.Get(), FileAllocationInfo, &room, sizeof room) &&
        KindOfSystemError(static_cast<int>(::GetLastError())) == ErrorKind::NoSpace)
        throw WriteError(shownName, ::GetLastError());
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = wanted;
    if (!win32::WriteAll(out.Get(), content.data(), content.size(), 0) ||
        !::SetFileInformationByHandle(out.Get(), FileEndOfFileInfo, &end, sizeof end) || !::FlushFileBuffers(out.Get()))
        throw WriteError(shownName, ::GetLastError());
}

}  // namespace

// The name a read opens: path, or, for a link of the reader's or of the system's, where it leads.
// A link of another user's is refused: whoever may write its folder would choose what is read.
std::string FollowTrustedLinks(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    Handle itself = OpenItself(path, info);
    // What cannot be looked at is for the open to report.
    if (!itself.Valid() || !IsLinkInfo(info)) return path;
    if (!win32::OwnedByUserOrSystem(itself.Get()))
        throw Error(Operation::Read, path, Problem::OtherUsersLink, ErrorKind::AccessDenied);
    Handle target = OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    const std::string real = target.Valid() ? win32::FinalPathOf(target.Get()) : std::string();
    if (real.empty()) throw ReadError(path, ::GetLastError());
    return real;
}

void WriteFileReplacing(const std::string& path, std::string_view content, FileAccess access) {
    BY_HANDLE_FILE_INFORMATION info{};
    Handle existing = OpenItself(path, info);
    if (existing.Valid()) {
        if (IsLinkInfo(info)) throw Error(Operation::Write, path, Problem::IsLink, ErrorKind::AccessDenied);
        // An old file keeps its access when it is the user's own with a single name; one planted by
        // someone else, or another name of one, gets what a new file gets.
        if (win32::WhyNotOwnFile(existing.Get())) existing.Close();
    }
    if (!ReplaceThroughTemporary(path, content, existing, access)) throw WriteError(path, ::GetLastError());
}

void UpdateFileKeepingIdentity(const std::string& path, std::string_view content, FileAccess newFileAccess) {
    BY_HANDLE_FILE_INFORMATION info{};
    Handle existing = OpenItself(path, info);
    if (!existing.Valid()) {
        const DWORD code = ::GetLastError();
        if (KindOfSystemError(static_cast<int>(code)) != ErrorKind::NotFound) throw WriteError(path, code);
        if (!ReplaceThroughTemporary(path, content, existing, newFileAccess)) throw WriteError(path, ::GetLastError());
        return;
    }
    std::string real = path;
    if (IsLinkInfo(info)) {
        existing =
            OpenPath(path, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        real = existing.Valid() ? win32::FinalPathOf(existing.Get()) : std::string();
        if (real.empty() || !::GetFileInformationByHandle(existing.Get(), &info))
            throw WriteError(path, ::GetLastError());
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw Error(Operation::Write, path, Problem::NotPlainFile, ErrorKind::Other, {FileTypeName(FileType::Folder)});
    if (::GetFileType(existing.Get()) != FILE_TYPE_DISK)
        throw Error(Operation::Write, path, Problem::NotPlainFile, ErrorKind::Other);
    // A new file is the user's: one of another owner can only be rewritten where it is.
    bool usersOwn = false;
    std::string owner;
    if (win32::OwnedBy(existing.Get(), usersOwn, owner) && usersOwn &&
        ReplaceThroughTemporary(real, content, existing, FileAccess::OwnerOnly))
        return;
    existing.Close();
    RewriteInPlace(real, path, content);
}

}  // namespace platform
