#include "platform/work_folder.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {
namespace {

using win32::Handle;
using win32::OpenPath;

constexpr std::string_view kPrefix = ".fabrano-run-";

constexpr DWORD kFolderFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithSeparator(const std::string& folder) {
    if (folder.empty()) return ".\\";
    return IsSeparator(folder.back()) ? folder : folder + "\\";
}

// A run's hold on its folder. Its access counts in the system's sharing (FILE_TRAVERSE does, the
// attributes alone would not) and it shares no deleting: while it is open no one renames or
// removes the folder, and the clean-up of another run, which asks to delete, finds it held.
Handle HoldFolder(const std::string& path) {
    return OpenPath(path, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    OPEN_EXISTING, kFolderFlags);
}

bool IsRealFolder(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

struct Listed {
    std::string name;
    DWORD attributes;
};

// The names in the folder open at listing (with FILE_LIST_DIRECTORY), read through that opening:
// a listing by name would open the folder again, which a clean-up's hold does not share.
std::vector<Listed> NamesIn(HANDLE listing) {
    std::vector<Listed> names;
    alignas(LONGLONG) unsigned char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(listing, request, buffer, sizeof buffer)) {
        request = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            const std::string name =
                win32::Narrow(std::wstring_view(entry->FileName, entry->FileNameLength / sizeof(wchar_t)));
            if (name != "." && name != "..") names.push_back({name, entry->FileAttributes});
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return names;
}

// Deletes what lies inside the folder at path, open at listing, never following a link out of it:
// a link inside is removed itself.
void EmptyFolder(const std::string& path, HANDLE listing) {
    const std::string prefix = WithSeparator(path);
    for (const Listed& entry : NamesIn(listing)) {
        const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        Handle item =
            OpenPath(prefix + entry.name,
                     DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | (folder ? FILE_LIST_DIRECTORY : 0),
                     win32::kShareAll, OPEN_EXISTING, kFolderFlags);
        if (!item.Valid()) continue;
        if (folder && IsRealFolder(item.Get())) EmptyFolder(prefix + entry.name, item.Get());
        if (win32::DeleteThroughHandle(item.Get()) || !(entry.attributes & FILE_ATTRIBUTE_READONLY)) continue;
        // A read-only file left by the run goes too, as it would on a POSIX system.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = (entry.attributes & ~FILE_ATTRIBUTE_READONLY)
                                   ? entry.attributes & ~FILE_ATTRIBUTE_READONLY
                                   : FILE_ATTRIBUTE_NORMAL;
        if (::SetFileInformationByHandle(item.Get(), FileBasicInfo, &basic, sizeof basic))
            win32::DeleteThroughHandle(item.Get());
    }
}

// A link along the path that another user made (a junction needs no privilege): no other user
// chooses where the run writes. Links of the user's and of the system's own are followed.
std::string LinkOfAnotherUser(const std::string& folder) {
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && !IsSeparator(folder[end])) continue;
        const std::string step = folder.substr(0, end);
        if (step.back() == ':' || IsSeparator(step.back())) continue;
        Handle itself =
            OpenPath(step, READ_CONTROL | FILE_READ_ATTRIBUTES, win32::kShareAll, OPEN_EXISTING, kFolderFlags);
        BY_HANDLE_FILE_INFORMATION info{};
        if (itself.Valid() && ::GetFileInformationByHandle(itself.Get(), &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !win32::OwnedByUserOrSystem(itself.Get()))
            return step;
    }
    return "";
}

// Failures of a hold on a folder just made that say another run's clean-up took it first.
bool TakenByCleanUp(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_FILE_NOT_FOUND ||
           code == ERROR_PATH_NOT_FOUND;
}

}  // namespace

class WorkFolder::Impl {
public:
    explicit Impl(Handle held) : folder(std::move(held)) {}
    Handle folder;  // held open, sharing no deleting, for the folder's whole life
};

WorkFolder::WorkFolder(const std::string& folder) {
    if (const auto planted = LinkOfAnotherUser(folder); !planted.empty())
        throw Error(Operation::ReserveWorkFolderIn, folder, Problem::LinkOnThePath, ErrorKind::AccessDenied, {planted});
    const std::string base = WithSeparator(folder);
    DWORD failure = ERROR_SUCCESS;
    // The folder is made and held in two steps: a clean-up that opened it in between holds it,
    // and removes it, as a dead run's; the run then makes another.
    for (int attempt = 0; attempt < 10; ++attempt) {
        name_ = CreateUniqueFolder(base + std::string(kPrefix));
        Handle held = HoldFolder(name_);
        failure = held.Valid() ? ERROR_SUCCESS : ::GetLastError();
        if (held.Valid() && IsRealFolder(held.Get()) && win32::IsPrivate(held.Get())) {
            // Hidden, as its name says on other systems: listings that pass over hidden names skip it.
            ::SetFileAttributesW(win32::Wide(name_).c_str(), FILE_ATTRIBUTE_HIDDEN);
            const std::string real = win32::FinalPathOf(held.Get());
            path_ = WithSeparator(real.empty() ? name_ : real);
            impl_ = std::make_unique<Impl>(std::move(held));
            return;
        }
        if (held.Valid()) {
            failure = ERROR_ACCESS_DENIED;
            held.Close();
            ::RemoveDirectoryW(win32::Wide(name_).c_str());
            break;
        }
        if (!TakenByCleanUp(failure)) {
            ::RemoveDirectoryW(win32::Wide(name_).c_str());
            break;
        }
    }
    throw SystemFailure(Operation::ReserveWorkFolder, name_, static_cast<int>(failure));
}

WorkFolder::~WorkFolder() {
    const std::string real = path_.substr(0, path_.size() - 1);
    {
        Handle listing =
            OpenPath(real, FILE_LIST_DIRECTORY | SYNCHRONIZE, win32::kShareAll, OPEN_EXISTING, kFolderFlags);
        if (listing.Valid() && IsRealFolder(listing.Get())) EmptyFolder(real, listing.Get());
    }
    impl_->folder.Close();
    ::RemoveDirectoryW(win32::Wide(real).c_str());
}

void WorkFolder::RemoveAbandoned(const std::string& folder) {
    if (!LinkOfAnotherUser(folder).empty()) return;
    const std::string base = WithSeparator(folder);
    std::vector<std::string> candidates;
    WIN32_FIND_DATAW found{};
    HANDLE search =
        ::FindFirstFileExW(win32::Wide(base + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = win32::Narrow(found.cFileName);
        if (name.starts_with(kPrefix) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            candidates.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::string& name : candidates) {
        // A living run holds its folder sharing no deleting: asking to delete fails then. Got, the
        // opening keeps any other run's clean-up out while this one empties the folder.
        Handle held = OpenPath(base + name, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, kFolderFlags);
        if (!held.Valid() || !IsRealFolder(held.Get()) || !win32::IsPrivate(held.Get())) continue;
        EmptyFolder(base + name, held.Get());
        win32::DeleteThroughHandle(held.Get());
    }
}

}  // namespace platform
