#pragma once
// The account the tests run under, as the access lists name it.

#include <windows.h>
// After windows.h, whose types it needs.
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/win32/handle.h"

namespace wintest {

// The process's account, as "S-1-5-...".
inline std::string UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    platform::win32::Handle closeToken(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::string sid = platform::win32::Narrow(text);
    ::LocalFree(text);
    return sid;
}

}  // namespace wintest
