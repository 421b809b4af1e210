/*
 * Wraps one zlib raw deflate stream that is reset for every chunk, so chunks can be compressed
 * independently while joining into one stream. The previous bytes are loaded as a dictionary, so
 * each call's output continues the earlier chunks. Ready reports whether setup succeeded, and the
 * destructor ends the stream only in that case.
 */
#include "zip/deflate/deflater.h"

namespace compression {

Deflater::Deflater(int level) {
    constexpr int kRawDeflate = -MAX_WBITS;  // no zlib header: the zip entry is the frame
    constexpr int kStandardMemoryLevel = 8;
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, kRawDeflate, kStandardMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater() {
    if (ready_) deflateEnd(&stream_);
}

void Deflater::Compress(const unsigned char* history, std::size_t historySize, const unsigned char* data,
                        std::size_t size, bool last, std::vector<unsigned char>& output) {
    // Resetting drops the previous chunk's state, so the dictionary set next is the only earlier
    // data that matches can reach.
    deflateReset(&stream_);
    if (historySize > 0) deflateSetDictionary(&stream_, history, static_cast<uInt>(historySize));
    // Room for the worst case plus the flush marker, so one call does it all.
    output.resize(deflateBound(&stream_, static_cast<uLong>(size)) + 16);
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = output.data();
    stream_.avail_out = static_cast<uInt>(output.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        int result = deflate(&stream_, flush);
        // A sync flush is complete only when all input is taken and output room remains, since a
        // call that filled the buffer may still hold bytes. Z_FINISH is complete only on
        // Z_STREAM_END.
        bool done = last ? result == Z_STREAM_END : result == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0;
        if (done || (result != Z_OK && result != Z_BUF_ERROR)) break;
        std::size_t produced = output.size() - stream_.avail_out;
        // Doubling keeps the bytes already produced, and the pointers are set to resume writing
        // after them.
        output.resize(output.size() * 2);
        stream_.next_out = output.data() + produced;
        stream_.avail_out = static_cast<uInt>(output.size() - produced);
    }
    output.resize(output.size() - stream_.avail_out);
}

}  // namespace compression
