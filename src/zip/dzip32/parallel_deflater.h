#pragma once
// Deflates one stream on several cores: the input is cut into chunks of kChunkSize at fixed
// offsets, each chunk deflated by a worker with the 32 KiB before it as its dictionary, and the
// pieces handed on in order, with their CRC-32s combined. The chunking does not depend on the
// number of workers, so the output is the same byte for byte with 1 worker or 32. With 1 worker
// the chunks are deflated in the caller's thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace compression {

class Deflater;

class ParallelDeflater {
public:
    static constexpr std::size_t kChunkSize = 128 * 1024;
    static constexpr std::size_t kHistorySize = 32 * 1024;

    ParallelDeflater(int level, int workers);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    bool Ready() const { return ready_; }
    // False while enough chunks wait for the workers: Drain then waits for the next piece.
    bool NeedsInput() const;
    // Takes a copy of the next input block; last marks the end of the data.
    void Feed(const unsigned char* data, std::size_t size, bool last);
    // Compressed bytes into output, up to capacity, in order; 0 only when input is needed or all
    // is done.
    std::size_t Drain(unsigned char* output, std::size_t capacity);
    bool Finished() const { return finished_; }

    std::uint32_t Crc() const { return crc_; }
    std::uint64_t CompressedSize() const { return compressed_; }

private:
    struct Chunk;

    void Submit(bool last);
    void Compress(Deflater& deflater, Chunk& chunk);
    void Work(Deflater& deflater);

    std::vector<std::unique_ptr<Deflater>> deflaters_;
    std::vector<std::thread> threads_;
    std::size_t window_;  // chunks in flight at most
    bool ready_ = true;

    std::vector<unsigned char> filling_;  // the chunk being gathered
    std::vector<unsigned char> history_;  // the last bytes of the chunk before it
    bool last_ = false;

    mutable std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable chunkDone_;
    std::deque<std::shared_ptr<Chunk>> inOrder_;  // submitted, not yet drained; the front is next
    std::deque<std::shared_ptr<Chunk>> waiting_;  // submitted, not yet taken by a worker
    bool stopping_ = false;

    std::size_t drainedAt_ = 0;  // into the front chunk's output
    bool finished_ = false;
    std::uint32_t crc_;
    std::uint64_t compressed_ = 0;
};

}  // namespace compression
