#pragma once
// The records of a cabinet of one MSZIP folder, as readers expect them: the header, the folder and
// one record per file, which come before the data, and the header of each data block. Numbers are
// little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compression {

// The format counts a folder's data blocks in 16 bits, each block holding up to 32 KiB.
inline constexpr std::uint64_t kCabinetMostDataBlocks = 65535;
inline constexpr std::uint64_t kCabinetBlockBytes = 32768;
inline constexpr std::uint64_t kCabinetMostFolderBytes = kCabinetMostDataBlocks * kCabinetBlockBytes;
// Files are counted in 16 bits too.
inline constexpr std::size_t kCabinetMostFiles = 65535;

// What a file's record holds.
struct CabinetFileRecord {
    std::string name;  // bare, as the file system gives it
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // since 1970, UTC
};

// Everything before the data: the header (cabinet size, file count), the folder (where its data
// starts, its block count, MSZIP) and the files' records, each file's data following the one
// before it in the folder. Its size does not depend on the numbers.
std::vector<unsigned char> CabinetHead(const std::vector<CabinetFileRecord>& files, std::uint64_t cabinetSize,
                                       std::uint64_t dataBlocks);

inline constexpr std::size_t kCabinetDataHeaderSize = 8;

// A data block's header: its checksum, over the data and then the two sizes, then the sizes of
// its data and of what that data gives back.
std::array<unsigned char, kCabinetDataHeaderSize> CabinetDataHeader(const unsigned char* data, std::size_t size,
                                                                    std::size_t uncompressedSize);

// The format's checksum: seed XOR the bytes taken as little-endian 32-bit words, the 1 to 3
// bytes left over taken as one more word with the first of them highest.
std::uint32_t CabinetChecksum(const unsigned char* data, std::size_t size, std::uint32_t seed);

}  // namespace compression
