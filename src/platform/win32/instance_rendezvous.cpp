// The meeting point on Windows: a lock file in the user's runtime folder, held with LockFileEx
// (the system lets it go when the process ends), and a named pipe where the first launch listens.
// Pipe names are one namespace for the whole machine, so the user's security id goes in the name;
// whoever listens there must still be checked by the one who connects.

#include "platform/instance_rendezvous.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/error.h"
#include "platform/user_folders.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

std::vector<unsigned char> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    win32::Handle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    if (size == 0 || !::GetTokenInformation(token, kind, information.data(), size, &size)) return {};
    return information;
}

// The user's security id as text ("S-1-5-21-..."); empty when it cannot be read.
std::string UserSidText() {
    const auto user = TokenInformation(TokenUser);
    if (user.empty()) return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, &text)) return {};
    std::string result = win32::Narrow(text);
    ::LocalFree(text);
    return result;
}

// Files the user makes are owned by the user, or by the administrators' group for an elevated
// process: either is the user's own.
bool OwnedByUser(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    const auto user = TokenInformation(TokenUser);
    const auto defaultOwner = TokenInformation(TokenOwner);
    const bool own =
        (!user.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
        (!defaultOwner.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner));
    ::LocalFree(descriptor);
    return own;
}

}  // namespace

class InstanceRendezvous::Impl {
public:
    explicit Impl(win32::Handle held) : lock(std::move(held)) {}
    win32::Handle lock;  // closing it lets the next launch decide
};

InstanceRendezvous::InstanceRendezvous(const std::string& name) {
    const std::string lockPath = UserRuntimeFolder() + "\\" + name + ".lock";
    socketPath_ = "\\\\.\\pipe\\fabrano-" + UserSidText() + "-" + name;
    // Never through a link: the lock itself is opened, and refused when it is one.
    win32::Handle lock(::CreateFileW(win32::Wide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!lock.Valid()) throw SystemFailure(Operation::OpenLock, lockPath, static_cast<int>(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(lock.Get(), &information))
        throw SystemFailure(Operation::UseLock, lockPath, static_cast<int>(::GetLastError()));
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        throw Error(Operation::UseLock, lockPath, Problem::IsLink, ErrorKind::AccessDenied);
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw Error(Operation::UseLock, lockPath, Problem::NotPlainFile, ErrorKind::AccessDenied,
                    {FileTypeName(FileType::Folder)});
    if (!OwnedByUser(lock.Get()))
        throw Error(Operation::UseLock, lockPath, Problem::OtherUsersObject, ErrorKind::AccessDenied);
    OVERLAPPED whole{};
    if (!::LockFileEx(lock.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        throw SystemFailure(Operation::Lock, lockPath, static_cast<int>(::GetLastError()));
    impl_ = std::make_unique<Impl>(std::move(lock));
}

InstanceRendezvous::~InstanceRendezvous() = default;

// A pipe goes with the last process that had it open: nothing is ever left at its name.
void InstanceRendezvous::ClearLeftSocket() const {}

}  // namespace platform
