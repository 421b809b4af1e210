// The user's folders on Windows: the tool's folders in the user's roaming and local application
// data. Those live in the user's profile, which the system keeps closed to other users, so what is
// made in them is the user's alone without further checks.

#include "platform/user_folders.h"

#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/settings_beside_program.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {
namespace {

// The known folder with the tool's name under it; empty when the system has none for the user.
std::string ToolFolderIn(const KNOWNFOLDERID& known) {
    wchar_t* path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(known, KF_FLAG_DEFAULT, nullptr, &path);
    std::wstring folder = SUCCEEDED(result) && path ? path : L"";
    ::CoTaskMemFree(path);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (folder.empty()) return {};
    return win32::Narrow(folder) + "\\fabrano";
}

// Whether the user may add a file to the folder, by its access list; true when that cannot be
// told, as a program's folder always was the place of its settings.
bool UserMayAddFiles(const std::string& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read =
        ::GetNamedSecurityInfoW(win32::Wide(folder).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (read != ERROR_SUCCESS) return true;
    HANDLE processToken = nullptr, token = nullptr;
    bool allowed = true;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &processToken) &&
        ::DuplicateToken(processToken, SecurityImpersonation, &token)) {
        GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        DWORD wanted = FILE_ADD_FILE;
        ::MapGenericMask(&wanted, &mapping);
        PRIVILEGE_SET privileges{};
        DWORD privilegesSize = sizeof privileges;
        DWORD granted = 0;
        BOOL status = FALSE;
        if (::AccessCheck(descriptor, token, wanted, &mapping, &privileges, &privilegesSize, &granted, &status))
            allowed = status != FALSE;
    }
    win32::Handle closeProcessToken(processToken), closeToken(token);
    ::LocalFree(descriptor);
    return allowed;
}

// What another user would need to put a settings file of theirs in place or change it: write to it
// or add to the folder, delete or rename it, or take it over.
constexpr ACCESS_MASK kPlantingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

enum class Beside { Missing, Trusted, Untrusted };

// The settings file or, when it is missing, the folder, looked at without following a link: only
// trusted when no one but the user and the system could have put it there or change it.
Beside SettingsBesideTheProgram(const std::string& file, const std::string& folder) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    win32::Handle itself(::CreateFileW(win32::Wide(file).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, share, nullptr,
                                       OPEN_EXISTING, flags, nullptr));
    if (!itself.Valid()) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) return Beside::Untrusted;  // there, but not to be examined
        win32::Handle held(
            ::CreateFileW(win32::Wide(folder).c_str(), READ_CONTROL, share, nullptr, OPEN_EXISTING, flags, nullptr));
        return held.Valid() && win32::ClosedToOthers(held.Get(), kPlantingRights) ? Beside::Missing : Beside::Untrusted;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(itself.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Beside::Untrusted;
    return win32::ClosedToOthers(itself.Get(), kPlantingRights) ? Beside::Trusted : Beside::Untrusted;
}

}  // namespace

std::string UserConfigFolder() { return ToolFolderIn(FOLDERID_RoamingAppData); }

std::string UserStateFolder() { return ToolFolderIn(FOLDERID_LocalAppData); }

// Every session of the user finds the same local application data; nothing there is another's.
std::string UserLockFolder() {
    const std::string folder = UserStateFolder();
    if (folder.empty()) throw Error(Operation::FindLocalAppData, "", Problem::None, ErrorKind::NotFound);
    if (!::CreateDirectoryW(win32::Wide(folder).c_str(), nullptr)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS) throw SystemFailure(Operation::UseFolder, folder, static_cast<int>(code));
    }
    const DWORD attributes = ::GetFileAttributesW(win32::Wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw Error(Operation::UseFolder, folder, Problem::NotFolder, ErrorKind::AccessDenied);
    return folder;
}

// Windows has no folder of the session's own: the meeting points go with the locks.
std::string UserRuntimeFolder() { return UserLockFolder(); }

std::string TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    std::wstring folder(buffer, length > 0 && length < std::size(buffer) ? length : 0);
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();  // "c:\" keeps its own
    return win32::Narrow(folder);
}

bool SettingsBesideTheProgramUsable(const std::string& file, const std::string& programFolder) {
    // A folder every user may write to (one made right under C:\ is) could hold a file another user put
    // there to choose where the backups go: beside the program only what is the user's or the system's.
    const Beside found = SettingsBesideTheProgram(file, programFolder);
    return found == Beside::Trusted || (found == Beside::Missing && UserMayAddFiles(programFolder));
}

}  // namespace platform
