/*
 * Builds the bytes of a one-folder MSZIP cabinet. CabinetHead lays out the header, the folder
 * record and one record per file, and CabinetDataHeader builds each data block's header with its
 * checksum. Store and the appending Bytes writer store every number little-endian, cut to its
 * field width. The caller passes in the finished cabinet size and block count.
 */
#include "zip/cabinet_format.h"

#include <optional>

#include "platform/local_time.h"

namespace compression {
namespace {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kFolderSize = 8;
constexpr std::uint16_t kMszip = 1;
constexpr std::uint8_t kVersionMinor = 3;
constexpr std::uint8_t kVersionMajor = 1;
constexpr std::uint16_t kAttributeArchive = 0x20;
constexpr std::uint16_t kAttributeNameIsUtf8 = 0x80;

void Store(unsigned char* at, std::uint64_t value, int size) {
    // Writes the low size bytes, lowest first: the value 0x12345 with size 2 gives 0x45, 0x23.
    for (int i = 0; i < size; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

class Bytes {
public:
    explicit Bytes(std::vector<unsigned char>& out) : out_(out) {}
    Bytes& Put(std::uint64_t value, int size) {
        out_.resize(out_.size() + static_cast<std::size_t>(size));
        Store(out_.data() + out_.size() - size, value, size);
        return *this;
    }
    Bytes& Put(const std::string& text) {
        out_.insert(out_.end(), text.begin(), text.end());
        // Names are stored NUL-terminated, which the + 1 in CabinetHead's size count allows for.
        out_.push_back(0);
        return *this;
    }

private:
    std::vector<unsigned char>& out_;
};

struct DosDateTime {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

// Readers take the date and time as local time. The fields hold 1980 to 2107 in steps of two
// seconds; a time beyond them is kept at their ends.
DosDateTime LocalDosTime(std::int64_t seconds) {
    std::optional<platform::DateTimeParts> local = platform::LocalTimeOf(seconds);
    // A time that is unknown or earlier than 1980 becomes the field's first value, 1980-01-01
    // 00:00:00.
    platform::DateTimeParts parts{1980, 1, 1, 0, 0, 0, 0};
    if (local && local->year > 2107)
        parts = {2107, 12, 31, 23, 59, 58, 0};
    else if (local && local->year >= 1980)
        parts = *local;
    // Time example: 14:37:09 packs as 14 << 11 | 37 << 5 | 4 = 29860; odd seconds round down, so
    // it reads back as 14:37:08.
    return {static_cast<std::uint16_t>((parts.year - 1980) << 9 | parts.month << 5 | parts.day),
            static_cast<std::uint16_t>(parts.hour << 11 | parts.minute << 5 | parts.second / 2)};
}

// The archive bit, as the cabinets made before always had; a name that is not plain ASCII is
// marked as UTF-8.
std::uint16_t Attributes(const std::string& name) {
    for (unsigned char c : name)
        if (c >= 0x80) return kAttributeArchive | kAttributeNameIsUtf8;
    return kAttributeArchive;
}

std::uint32_t Word(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::vector<unsigned char> CabinetHead(const std::vector<CabinetFileRecord>& files, std::uint64_t cabinetSize,
                                       std::uint64_t dataBlocks) {
    std::size_t size = kHeaderSize + kFolderSize;
    // Each file takes 16 bytes of fields plus its name and a NUL, so one file named "A.GBK" makes
    // the head 36 + 8 + 22 = 66 bytes.
    for (const CabinetFileRecord& file : files) size += 16 + file.name.size() + 1;
    std::vector<unsigned char> head;
    head.reserve(size);
    Bytes out(head);
    out.Put('M', 1).Put('S', 1).Put('C', 1).Put('F', 1).Put(0, 4).Put(cabinetSize, 4).Put(0, 4);
    // The offset of the first file record, just after the header and the single folder record;
    // then a reserved zero and the format version.
    out.Put(kHeaderSize + kFolderSize, 4).Put(0, 4).Put(kVersionMinor, 1).Put(kVersionMajor, 1);
    // One folder, no flags (no reserved fields, no cabinets before or after it), set 0, number 0.
    out.Put(1, 2).Put(files.size(), 2).Put(0, 2).Put(0, 2).Put(0, 2);
    // The folder record: where the first data block starts (the end of this head), how many blocks
    // follow, and the compression type.
    out.Put(size, 4).Put(dataBlocks, 2).Put(kMszip, 2);
    std::uint64_t folderOffset = 0;
    for (const CabinetFileRecord& file : files) {
        DosDateTime when = LocalDosTime(file.modifiedSeconds);
        // Each file starts where the previous one ended in the folder's uncompressed data, the
        // end-to-end layout that CheckCabinet requires; the 2-byte zero is the folder index.
        out.Put(file.size, 4).Put(folderOffset, 4).Put(0, 2).Put(when.date, 2).Put(when.time, 2);
        out.Put(Attributes(file.name), 2).Put(file.name);
        folderOffset += file.size;
    }
    return head;
}

std::array<unsigned char, kCabinetDataHeaderSize> CabinetDataHeader(const unsigned char* data, std::size_t size,
                                                                    std::size_t uncompressedSize) {
    std::array<unsigned char, kCabinetDataHeaderSize> header{};
    Store(header.data() + 4, size, 2);
    Store(header.data() + 6, uncompressedSize, 2);
    // The data's checksum is computed first and used as the seed for the four size bytes, so the
    // stored value covers both.
    Store(header.data(), CabinetChecksum(header.data() + 4, 4, CabinetChecksum(data, size, 0)), 4);
    return header;
}

std::uint32_t CabinetChecksum(const unsigned char* data, std::size_t size, std::uint32_t seed) {
    // Eight bytes at a time: the XOR of two words at once, folded at the end.
    std::uint64_t pairs = 0;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8)
        pairs ^= static_cast<std::uint64_t>(Word(data + at)) | static_cast<std::uint64_t>(Word(data + at + 4)) << 32;
    std::uint32_t sum = seed ^ static_cast<std::uint32_t>(pairs) ^ static_cast<std::uint32_t>(pairs >> 32);
    if (at + 4 <= size) {
        sum ^= Word(data + at);
        at += 4;
    }
    std::uint32_t last = 0;
    // One to three leftover bytes are joined with the first byte highest: 0x01, 0x02 give 0x0102,
    // unlike the little-endian words.
    for (; at < size; ++at) last = last << 8 | data[at];
    return sum ^ last;
}

}  // namespace compression
