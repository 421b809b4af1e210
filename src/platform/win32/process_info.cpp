#include "platform/process_info.h"

#include <windows.h>

#include <vector>

#include "platform/win32/handle.h"

namespace platform {
namespace {

// The user a process runs as; empty when its token cannot be read.
std::vector<unsigned char> TokenUserOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    win32::Handle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
    return user;
}

bool SameUser(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    return ::EqualSid(reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid,
                      reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid) != 0;
}

}  // namespace

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

std::uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

// A process that cannot be opened is another user's or gone. One whose token can be read must be
// the user's; an elevated process of the user's own hides its token from a process that is not
// elevated, and then its exit code alone decides.
bool ProcessIsRunning(std::uint32_t processId) {
    if (processId == 0) return false;
    win32::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId));
    if (!process.Valid()) process = win32::Handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.Valid()) return false;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.Get(), &code) || code != STILL_ACTIVE) return false;
    // A process may end with the code STILL_ACTIVE itself: where the handle can be waited on, it says.
    if (::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) return false;
    const auto theirs = TokenUserOf(process.Get());
    if (theirs.empty()) return true;
    const auto ours = TokenUserOf(::GetCurrentProcess());
    return ours.empty() || SameUser(ours, theirs);
}

std::string CurrentProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return win32::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace platform
