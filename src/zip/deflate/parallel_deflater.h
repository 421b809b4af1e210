#pragma once
// Deflates on several cores: the input is cut into chunks at fixed offsets, each chunk deflated by
// a worker with the 32 KiB before it as its dictionary, and the pieces handed on in order. The
// chunking does not depend on the number of workers, so the output is the same byte for byte with
// 1 worker or 32. With 1 worker the chunks are deflated in the caller's thread. The framing says
// what the pieces are:
// - Framing::OneStream: 128 KiB chunks, each but the last ending in a sync flush, so that the
//   pieces joined in order are one deflate stream (a zip entry's data), with its CRC-32.
// - Framing::MszipBlocks: 32 KiB chunks, each one cabinet data block's MSZIP data: "CK" and a
//   whole deflate stream, or one stored deflate block where deflate would not fit in the block.
//   The decoder keeps the history from block to block, which the dictionary relies on.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace compression {

class Deflater;

enum class Framing { OneStream, MszipBlocks };

class ParallelDeflater {
public:
    static constexpr std::size_t kHistorySize = 32 * 1024;
    static constexpr std::size_t kStreamChunkSize = 128 * 1024;
    static constexpr std::size_t kMszipChunkSize = 32 * 1024;
    // What a cabinet data block may hold: 32 KiB and the room deflate may need, "CK" included.
    static constexpr std::size_t kMszipMostBlockBytes = kMszipChunkSize + 12;

    ParallelDeflater(int level, int workers, Framing framing = Framing::OneStream);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    bool Ready() const { return ready_; }
    // False while enough chunks wait for the workers: Drain or TakeChunk then wait for the next one.
    bool NeedsInput() const;
    // Takes a copy of the next input block; last marks the end of the data.
    void Feed(const unsigned char* data, std::size_t size, bool last);
    // Compressed bytes into output, up to capacity, in order; 0 only when input is needed or all
    // is done.
    std::size_t Drain(unsigned char* output, std::size_t capacity);
    // The next MSZIP block's bytes whole (replacing what output held) and how many input bytes
    // they stand for, in order; false when input is needed or all is done. An empty chunk (the
    // data ending where a block does) gives nothing. Drain and TakeChunk throw what stopped a
    // worker on the chunk they take (no memory).
    bool TakeChunk(std::vector<unsigned char>& output, std::size_t& inputSize);
    bool Finished() const { return finished_; }

    // Of Framing::OneStream's data.
    std::uint32_t Crc() const { return crc_; }
    std::uint64_t CompressedSize() const { return compressed_; }

private:
    struct Chunk;

    void Submit(bool last);
    void Compress(Deflater& deflater, Chunk& chunk);
    void MarkDone(Chunk& chunk, std::exception_ptr failure);
    void Work(Deflater& deflater);
    std::shared_ptr<Chunk> DoneFront();
    void PopFront(const Chunk& front);

    const Framing framing_;
    const std::size_t chunkSize_;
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
