#pragma once
// One raw deflate stream with zlib's standard memory level, used again for chunk after chunk.
// libzip's own deflate asks zlib for its largest hash table, which makes the same level a quarter
// slower on large backups; compressing here and handing libzip finished deflate data keeps each
// core as fast as the stock zip tool.

#include <zlib.h>

#include <cstddef>
#include <vector>

namespace compression {

class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool Ready() const { return ready_; }
    // Deflates one chunk of a longer stream into output (replacing what it held). history is what
    // came just before the chunk (up to 32 KiB), so matches reach back into it as they would in one
    // pass; a chunk that is not the last ends on a byte boundary with a sync flush, so the pieces
    // joined in order are one ordinary deflate stream.
    void Compress(const unsigned char* history, std::size_t historySize, const unsigned char* data, std::size_t size,
                  bool last, std::vector<unsigned char>& output);

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace compression
