#pragma once
// Progress as a whole percentage. A file still being written may grow past the size it had when
// it was listed, so the count stops at 100.

#include <cstdint>

namespace compression {

inline int PercentOf(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 || part >= whole ? 100 : static_cast<int>(part * 100 / whole);
}

}  // namespace compression
