#pragma once
// Raw deflate with zlib's standard memory level. libzip's own deflate asks zlib for its largest
// hash table, which makes the same level a quarter slower on large backups; compressing here
// and handing libzip finished deflate data keeps packing as fast as the stock zip tool.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace compression {

class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool Ready() const { return ready_; }
    bool NeedsInput() const { return stream_.avail_in == 0 && !last_; }
    // Hands over the next input block; last marks the end of the data. The block must stay put
    // until NeedsInput().
    void Feed(const unsigned char* data, std::size_t size, bool last);
    // Compressed bytes into output, up to capacity; 0 only when input is needed or all is done.
    std::size_t Drain(unsigned char* output, std::size_t capacity);
    bool Finished() const { return finished_; }

    std::uint32_t Crc() const { return crc_; }
    std::uint64_t CompressedSize() const { return compressed_; }

private:
    z_stream stream_{};
    bool ready_ = false;
    bool last_ = false;
    bool finished_ = false;
    std::uint32_t crc_ = 0;
    std::uint64_t compressed_ = 0;
};

}  // namespace compression
