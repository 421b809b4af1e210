/*
 * Carries out the platform's file and folder queries and changes through the Windows API. The
 * existence and size queries follow a link to what it points at, through FollowedInfo. Listing and
 * removal open the entry itself with FILE_FLAG_OPEN_REPARSE_POINT, so owner and kind are read from
 * the link and not from its target. New folders are made with owner-only security. Replacing a
 * file goes through a finished file that PublishFile flushes, gives the replaced file's access (or
 * the user's alone), and renames over the target.
 */
#include "platform/files.h"

#include <windows.h>

#include <random>

#include "platform/error.h"
#include "platform/scratch_copy.h"
#include "platform/wildcard.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {

namespace {

using win32::Handle;
using win32::kShareAll;
using win32::OpenPath;
using win32::Wide;

// The attribute bits a FolderEntry keeps; every other bit the system reports is masked off.
constexpr std::uint32_t kAttributesShown =
    kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeFolder | kAttributeArchive | kAttributeLink;

// Attributes and size of what the path reaches, a link followed to what it points at.
bool FollowedInfo(const std::string& path, DWORD& attributes, std::uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return false;
    // A plain entry is answered from the attribute query alone; only a link costs an opening,
    // which the system resolves to the link's target.
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        attributes = data.dwFileAttributes;
        size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        return true;
    }
    Handle target = OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    // A link whose target is gone fails here, so it counts as neither a file nor a folder.
    if (!target.Valid() || !::GetFileInformationByHandle(target.Get(), &info)) return false;
    attributes = info.dwFileAttributes;
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder with a separator to put a name after; nothing for the current folder.
std::string PrefixFor(const std::string& folder) {
    // A trailing separator or drive colon already ends the prefix: C: stays C:, which names that
    // drive's current folder, and docs becomes docs\.
    if (folder.empty() || IsSeparator(folder.back()) || folder.back() == ':') return folder;
    return folder + "\\";
}

// A listed entry as the listing shows it; false when it is gone by then.
bool Describe(const std::string& path, const WIN32_FIND_DATAW& found, FolderEntry& entry) {
    DWORD attributes = found.dwFileAttributes;
    entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    // A link shows what it points at (itself when that is gone), and that it is a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Handle target = OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        BY_HANDLE_FILE_INFORMATION info{};
        if (target.Valid() && ::GetFileInformationByHandle(target.Get(), &info)) {
            // The link bit is put back, because the target's attributes do not carry it.
            attributes = info.dwFileAttributes | FILE_ATTRIBUTE_REPARSE_POINT;
            entry.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        }
    }
    entry.attributes = attributes & kAttributesShown;
    // The owner of the entry itself, never of what a link points at.
    Handle itself = OpenPath(path, READ_CONTROL, kShareAll, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!itself.Valid()) {
        const DWORD error = ::GetLastError();
        entry.ownedByUser = false;
        // Only an entry that has vanished is dropped. One that cannot be opened for another
        // reason, such as denied access, stays in the list as not the user's.
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    std::string owner;
    // An owner that cannot be read counts as not the user's.
    if (!win32::OwnedBy(itself.Get(), entry.ownedByUser, owner)) entry.ownedByUser = false;
    return true;
}

}  // namespace

bool FileExists(const std::string& path) {
    DWORD attributes = 0;
    std::uint64_t size = 0;
    // A link is followed, so a link to a file counts and a link to a folder does not; a missing
    // path or a broken link gives false.
    return FollowedInfo(path, attributes, size) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    DWORD attributes = 0;
    std::uint64_t size = 0;
    return FollowedInfo(path, attributes, size) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Unlike the calls above, this does not follow a link, so a link whose target is gone still exists
// here.
bool PathExists(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::uint64_t FileSize(const std::string& path) {
    DWORD attributes = 0;
    std::uint64_t size = 0;
    // Returns 0 both for an empty file and when nothing can be read.
    return FollowedInfo(path, attributes, size) ? size : 0;
}

std::uint64_t FreeSpace(const std::string& folder) {
    ULARGE_INTEGER forUser{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(Wide(folder).c_str(), &forUser, &total, &free))
        throw SystemFailure(Operation::ReadFreeSpace, folder, static_cast<int>(::GetLastError()));
    // Returns the space this user may use, which quotas can make smaller than the volume's free
    // space.
    return forUser.QuadPart;
}

bool CreateFolder(const std::string& path) {
    win32::NewObjectSecurity security(FileAccess::OwnerOnly, true);
    return ::CreateDirectoryW(Wide(path).c_str(), security.Attributes()) != 0;
}

void CreateFolderPath(const std::string& path) {
    win32::NewObjectSecurity security(FileAccess::OwnerOnly, true);
    // Each prefix that ends at a separator, then the whole path, is created in turn. For C:\a\b it
    // tries C:, then C:\a, then C:\a\b. Results are not looked at, because a folder that already
    // exists fails the call as well.
    for (std::size_t pos = 1; pos <= path.size(); ++pos)
        if (pos == path.size() || IsSeparator(path[pos]))
            ::CreateDirectoryW(Wide(path.substr(0, pos)).c_str(), security.Attributes());
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(Wide(path).c_str()) != 0; }

bool RemoveOwnFile(const std::string& path) {
    // The entry itself is opened with DELETE access, so the file checked below is the one deleted,
    // even if its name changes in the meantime.
    Handle file = OpenPath(path, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    bool own = false;
    std::string owner;
    if (!win32::OwnedBy(file.Get(), own, owner) || !own) return false;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    // Deleted through the checked handle, not by name.
    return ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool RemoveFolder(const std::string& path) { return ::RemoveDirectoryW(Wide(path).c_str()) != 0; }

std::string CreateUniqueFolder(const std::string& prefix) {
    constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    win32::NewObjectSecurity security(FileAccess::OwnerOnly, true);
    DWORD error = ERROR_ALREADY_EXISTS;
    // Only a name that is already taken leads to another try. Any other error, or 100 clashes,
    // throws, naming the prefix's folder.
    for (int attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        std::string path = prefix;
        // Six characters from the 62 letters and digits; sizeof counts the terminating null, hence
        // the - 1.
        for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
        if (::CreateDirectoryW(Wide(path).c_str(), security.Attributes())) return path;
        error = ::GetLastError();
    }
    throw SystemFailure(Operation::CreateFolderIn, win32::FolderOf(prefix), static_cast<int>(error));
}

std::vector<FolderEntry> ListFolder(const std::string& folder, std::string_view mask) {
    std::vector<FolderEntry> entries;
    const std::string prefix = PrefixFor(folder);
    // Every name, matched here: the system's own matching also takes the short 8.3 names.
    WIN32_FIND_DATAW found{};
    // FindExInfoBasic leaves the short names out of found, and the large fetch asks for more
    // entries per call.
    HANDLE search = ::FindFirstFileExW(Wide(prefix + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        std::string name = win32::Narrow(found.cFileName);
        // The . and .. entries are skipped, and the mask is applied by MatchesMask.
        if (name == "." || name == ".." || !MatchesMask(name, mask)) continue;
        FolderEntry entry{name};
        // An entry that vanishes between the search and Describe is left out.
        if (Describe(prefix + name, found, entry)) entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    SortByName(entries);
    return entries;
}

void CopyToNewFile(const std::string& source, const std::string& target) {
    // After the copy, the target is reopened only to flush it to disk. When the flush fails, the
    // copy is deleted through that same handle before the error is thrown, so no unflushed copy
    // stays under the target's name.
    CopyScratchFile(source, target);
    Handle copy =
        OpenPath(target, GENERIC_WRITE | DELETE, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (copy.Valid() && ::FlushFileBuffers(copy.Get())) return;
    const DWORD failure = ::GetLastError();
    if (copy.Valid()) win32::DeleteThroughHandle(copy.Get());
    throw SystemFailure(Operation::Write, target, static_cast<int>(failure));
}

void PublishFile(const std::string& finished, const std::string& target) {
    auto failure = [&target] { return SystemFailure(Operation::Write, target, static_cast<int>(::GetLastError())); };
    // The access of the user's own ordinary file it replaces; the user's alone otherwise.
    Handle replaced = OpenPath(target, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (replaced.Valid()) {
        BY_HANDLE_FILE_INFORMATION info{};
        // Only a real folder, not a link, stops the write with FolderInTheWay.
        if (::GetFileInformationByHandle(replaced.Get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            throw Error(Operation::Write, target, Problem::FolderInTheWay, ErrorKind::Exists);
        // A file that is not the user's own lends nothing: its handle is closed, so the new file
        // gets the access of its own.
        if (win32::WhyNotOwnFile(replaced.Get())) replaced.Close();
    }
    {
        // Held only within this block. The flush and the new access are done first, and this
        // handle, which does not share deletion, is closed before the rename.
        Handle file =
            OpenPath(finished, GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        if (!file.Valid() || !::FlushFileBuffers(file.Get())) throw failure();
        // HandOnAccess carries the replaced file's access over to the new file; otherwise the
        // access a default NewObjectSecurity gives is applied.
        const bool given = replaced.Valid() ? win32::HandOnAccess(replaced.Get(), file.Get())
                                            : win32::NewObjectSecurity().ApplyTo(file.Get());
        if (!given) throw failure();
    }
    // An opening of the target, ours too, keeps the system from renaming over it.
    replaced.Close();
    if (!win32::RenameReplacing(finished, target)) throw failure();
}

void FlushAndForgetCache(const std::string& path) {
    // An opening without the system's buffering has it write out and drop the pages it keeps of
    // the file, where no other opening still uses them.
    Handle file =
        OpenPath(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_NO_BUFFERING);
    // A failure to open or to flush throws; the flush needs the write access asked for here.
    if (!file.Valid() || !::FlushFileBuffers(file.Get()))
        throw SystemFailure(Operation::WriteToDisk, path, static_cast<int>(::GetLastError()));
}

// Nothing to change for the process: every file and folder the tool makes is given its user's
// alone as it is made, and what other programs make in the tool's private folders inherits that.
void MakeNewFilesPrivate() {}

std::string ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // When the program's name cannot be read, the current folder stands in.
        if (length == 0) return ".\\";
        // A length equal to the buffer size means the name may be cut off, so the buffer doubles
        // until the length comes back smaller.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::string program = win32::Narrow(path);
    // Kept with its trailing separator, so a file name can follow directly; with no separator,
    // npos + 1 is 0 and the result is empty.
    return program.substr(0, program.find_last_of("\\/") + 1);
}

std::string EnvironmentValue(const char* name) {
    const std::wstring wideName = Wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // 0 comes back both for a variable that is not set and for one set to empty; both give an
        // empty string.
        if (length == 0) return {};
        if (length < value.size()) {
            value.resize(length);
            return win32::Narrow(value);
        }
        // A buffer that is too small returns the size needed, terminator included, so the next try
        // fits and the length then falls below the size.
        value.resize(length);
    }
}

}  // namespace platform
