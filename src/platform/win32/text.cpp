// UTF-8 inside, UTF-16 at the edge of every Windows call.

#include <climits>

#include "platform/win32/handle.h"

namespace platform::win32 {

// Converts UTF-8 in two passes: the first call measures the UTF-16 length, and the second fills a
// string of exactly that size. Empty input, or input too long for an int count, gives an empty
// string.
std::wstring Wide(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// Makes the same measuring and filling passes in the other direction, with the same empty result
// for empty or over-long text.
std::string Narrow(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace platform::win32
