#pragma once
// A short name for a text that stays the same from one build, and one process, to the next: 16
// hexadecimal digits of its FNV-1a hash. For names that must stay short, never for security.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

inline std::string StableHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

}  // namespace platform
