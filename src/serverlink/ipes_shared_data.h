#pragma once
// TIPESharedData: the event channel's shared block, byte for byte as the system lays it out
// (1441 bytes, packed, little-endian). Every access goes through these helpers, which read and
// write bytes at fixed offsets, so that a block holding garbage can never lead a process outside
// the block: indices come only from the loops below, never from the block itself.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace serverlink::ipes {

inline constexpr int kChannelCount = 11;
inline constexpr int kTargetCount = 21;
inline constexpr std::size_t kNameSize = 36;

inline constexpr std::size_t kChannelBusyOffset = 0;
inline constexpr std::size_t kChannelsOffset = 11;
inline constexpr std::size_t kChannelSize = 46;
inline constexpr std::size_t kTargetsOffset = 517;
inline constexpr std::size_t kTargetSize = 44;
inline constexpr std::size_t kBlockSize = 1441;
static_assert(kChannelsOffset + kChannelCount * kChannelSize == kTargetsOffset);
static_assert(kTargetsOffset + kTargetCount * kTargetSize == kBlockSize);

// Offsets within a channel record (TIPESChannel).
inline constexpr std::size_t kSenderProcessId = 0;
inline constexpr std::size_t kReplyEvent = 4;
inline constexpr std::size_t kTargetIndex = 8;
inline constexpr std::size_t kEventNo = 12;
inline constexpr std::size_t kValue1 = 16;
inline constexpr std::size_t kValue2 = 20;
// 24 .. 45: Reserved, never written or read.

// Offsets within a target record (TIPESTarget).
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kProcessId = 36;
inline constexpr std::size_t kWakeEvent = 40;

inline std::uint32_t ReadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void WriteU32(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}
inline std::int32_t ReadI32(const unsigned char* p) { return static_cast<std::int32_t>(ReadU32(p)); }
inline void WriteI32(unsigned char* p, std::int32_t value) { WriteU32(p, static_cast<std::uint32_t>(value)); }

// A view of the block; c and t must be in range (the callers loop over the fixed counts).
class SharedData {
public:
    explicit SharedData(unsigned char* block) : block_(block) {}

    // The busy bytes are also written and read without the lock (by a sender on its way out), so
    // they are accessed atomically.
    unsigned char ChannelBusy(int c) const { return __atomic_load_n(block_ + kChannelBusyOffset + c, __ATOMIC_ACQUIRE); }
    void SetChannelBusy(int c, unsigned char value) {
        __atomic_store_n(block_ + kChannelBusyOffset + c, value, __ATOMIC_RELEASE);
    }

    unsigned char* Channel(int c) const { return block_ + kChannelsOffset + kChannelSize * static_cast<std::size_t>(c); }
    unsigned char* Target(int t) const { return block_ + kTargetsOffset + kTargetSize * static_cast<std::size_t>(t); }

    // The name of a target record: the characters up to the first zero byte, at most 36.
    std::string TargetName(int t) const {
        const unsigned char* name = Target(t) + kName;
        std::size_t length = 0;
        while (length < kNameSize && name[length] != 0) ++length;
        return std::string(reinterpret_cast<const char*>(name), length);
    }
    bool TargetFree(int t) const { return Target(t)[kName] == 0; }
    void FreeTarget(int t) { Target(t)[kName] = 0; }
    // The zero terminator is written only when the name is shorter than 36 characters.
    void SetTargetName(int t, std::string_view name) {
        std::memcpy(Target(t) + kName, name.data(), name.size());
        if (name.size() < kNameSize) Target(t)[kName + name.size()] = 0;
    }

private:
    unsigned char* block_;
};

// Same length and same characters, with a-z taken as A-Z; every other byte must match exactly.
inline bool SameTargetName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace serverlink::ipes
