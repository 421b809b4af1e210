/*
 * Wraps one zlib raw-deflate stream. Feed points the stream at the caller's block and adds that
 * block to the running CRC-32. Drain runs deflate into the caller's buffer and ends the stream
 * only after Feed has marked the last block.
 */
#include "zip/dzip32/deflater.h"

namespace compression {

Deflater::Deflater(int level) {
    constexpr int kRawDeflate = -MAX_WBITS;  // no zlib header: the zip entry is the frame
    constexpr int kStandardMemoryLevel = 8;
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, kRawDeflate, kStandardMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    // crc32 with no data gives the starting value that Feed builds the checksum on.
    crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

Deflater::~Deflater() {
    if (ready_) deflateEnd(&stream_);
}

void Deflater::Feed(const unsigned char* data, std::size_t size, bool last) {
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    last_ = last;
    if (size > 0) crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(size)));
}

std::size_t Deflater::Drain(unsigned char* output, std::size_t capacity) {
    if (finished_) return 0;
    stream_.next_out = output;
    stream_.avail_out = static_cast<uInt>(capacity);
    // Z_FINISH is used only once the last block has been fed. After Z_STREAM_END, Drain returns 0
    // for good.
    int result = deflate(&stream_, last_ ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_END) finished_ = true;
    std::size_t produced = capacity - stream_.avail_out;
    compressed_ += produced;
    return produced;
}

}  // namespace compression
