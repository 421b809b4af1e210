/*
 * Gathers input into fixed-size chunks and copies the 32 KiB before each one as its dictionary.
 * Each chunk is queued on inOrder_ for delivery and, when threads exist, on waiting_ for a worker.
 * Workers compress with their own Deflater and mark chunks done under mutex_. The caller drains or
 * takes chunks only from the front of inOrder_, blocking only when the window is full or the input
 * has ended. With a single deflater, Submit compresses every chunk on the caller's thread.
 */
#include "zip/deflate/parallel_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "zip/deflate/deflater.h"

namespace compression {
namespace {

constexpr unsigned char kMszipSignature[] = {'C', 'K'};

// A chunk that deflate would not fit in a data block goes in as it is: one final stored block,
// its length and the length's complement after the block's header byte.
void StoreMszipBlock(const std::vector<unsigned char>& input, std::vector<unsigned char>& output) {
    // The cast cuts the length to 16 bits, which holds a chunk of at most 32768 bytes. For 32768
    // the header reads 0x01, 0x00, 0x80, 0xff, 0x7f.
    const auto size = static_cast<std::uint16_t>(input.size());
    const auto complement = static_cast<std::uint16_t>(~size);
    constexpr unsigned char kFinalStoredBlock = 0x01;
    output = {kFinalStoredBlock, static_cast<unsigned char>(size & 0xff), static_cast<unsigned char>(size >> 8),
              static_cast<unsigned char>(complement & 0xff), static_cast<unsigned char>(complement >> 8)};
    output.insert(output.end(), input.begin(), input.end());
}

}  // namespace

// done and failure are written under mutex_. The other fields are set before the chunk is queued
// and read after done is seen under the same lock, which orders those accesses.
struct ParallelDeflater::Chunk {
    std::vector<unsigned char> input;  // let go once deflated
    // Kept after input is released, for crc32_combine in Drain and inputSize in TakeChunk.
    std::size_t size = 0;
    std::vector<unsigned char> history;
    bool last = false;
    std::vector<unsigned char> output;
    std::uint32_t crc = 0;
    bool done = false;
    std::exception_ptr failure;  // what stopped a worker on it, thrown to whoever takes it
};

// The window allows two chunks per worker in flight, so 4 workers let up to 8 chunks be submitted
// and not yet drained.
ParallelDeflater::ParallelDeflater(int level, int workers, Framing framing)
    : framing_(framing),
      chunkSize_(framing == Framing::OneStream ? kStreamChunkSize : kMszipChunkSize),
      window_(2 * static_cast<std::size_t>(std::max(workers, 1))),
      crc_(static_cast<std::uint32_t>(crc32(0, nullptr, 0))) {
    const int count = std::max(workers, 1);
    for (int i = 0; i < count; ++i) {
        deflaters_.push_back(std::make_unique<Deflater>(level));
        // One Deflater that failed to set up makes the whole object not ready, and then no threads
        // are started.
        ready_ = ready_ && deflaters_.back()->Ready();
    }
    filling_.reserve(chunkSize_);
    if (!ready_ || count == 1) return;
    // Each thread owns one Deflater, so no deflate state is shared between threads.
    for (auto& deflater : deflaters_) threads_.emplace_back([this, raw = deflater.get()] { Work(*raw); });
}

ParallelDeflater::~ParallelDeflater() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so a worker between its check and its wait cannot miss the notify.
        // Workers then return even if chunks are still waiting.
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool ParallelDeflater::NeedsInput() const {
    std::lock_guard lock(mutex_);
    return !last_ && inOrder_.size() < window_;
}

void ParallelDeflater::Feed(const unsigned char* data, std::size_t size, bool last) {
    while (size > 0) {
        std::size_t take = std::min(size, chunkSize_ - filling_.size());
        filling_.insert(filling_.end(), data, data + take);
        data += take;
        size -= take;
        // A full chunk that ends the data exactly is not submitted here; Submit(true) below sends
        // it as the last one. For example, 131072 bytes fed with last gives one last chunk, not a
        // full one followed by an empty one.
        if (filling_.size() == chunkSize_ && (size > 0 || !last)) Submit(false);
    }
    if (last) Submit(true);
}

void ParallelDeflater::Submit(bool last) {
    auto chunk = std::make_shared<Chunk>();
    chunk->input.swap(filling_);
    chunk->size = chunk->input.size();
    // Copied rather than moved, because history_ is rebuilt right after from this chunk's tail.
    chunk->history = history_;
    chunk->last = last;
    // The next chunk's dictionary: the end of this one, topped up from the history before it.
    const std::size_t fromChunk = std::min(chunk->input.size(), kHistorySize);
    const std::size_t fromHistory = std::min(history_.size(), kHistorySize - fromChunk);
    // With 128 KiB chunks, fromChunk is 32 KiB and nothing of the old history stays. A 10 KiB last
    // chunk keeps the old history's final 22 KiB and appends its own 10 KiB.
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(fromHistory));
    history_.insert(history_.end(), chunk->input.end() - static_cast<std::ptrdiff_t>(fromChunk), chunk->input.end());
    filling_.reserve(chunkSize_);
    {
        std::lock_guard lock(mutex_);
        // Set under the lock because DoneFront and NeedsInput read it.
        last_ = last;
        inOrder_.push_back(chunk);
        if (!threads_.empty()) waiting_.push_back(chunk);
    }
    if (threads_.empty()) {
        Compress(*deflaters_.front(), *chunk);
        MarkDone(*chunk, nullptr);
    } else
        workReady_.notify_one();
}

void ParallelDeflater::Compress(Deflater& deflater, Chunk& chunk) {
    if (framing_ == Framing::OneStream) {
        deflater.Compress(chunk.history.data(), chunk.history.size(), chunk.input.data(), chunk.input.size(),
                          chunk.last, chunk.output);
        // Each chunk's CRC is computed alone and joined in order in Drain, so workers never touch
        // the running CRC.
        chunk.crc = static_cast<std::uint32_t>(crc32(0, chunk.input.data(), static_cast<uInt>(chunk.input.size())));
    } else if (chunk.size > 0) {
        // Each block is a whole deflate stream of its own, reaching back into the blocks before it.
        deflater.Compress(chunk.history.data(), chunk.history.size(), chunk.input.data(), chunk.input.size(), true,
                          chunk.output);
        // With the limit at 32780, a 32768-byte chunk that deflates to 32779 bytes needs 32781
        // with "CK", so it is stored instead as 5 header bytes plus 32768.
        if (sizeof kMszipSignature + chunk.output.size() > kMszipMostBlockBytes)
            StoreMszipBlock(chunk.input, chunk.output);
        chunk.output.insert(chunk.output.begin(), std::begin(kMszipSignature), std::end(kMszipSignature));
    }
    // Input and dictionary are freed as soon as the output exists, so finished chunks waiting in
    // the queue hold only compressed bytes.
    std::vector<unsigned char>().swap(chunk.input);
    std::vector<unsigned char>().swap(chunk.history);
}

void ParallelDeflater::MarkDone(Chunk& chunk, std::exception_ptr failure) {
    {
        std::lock_guard lock(mutex_);
        chunk.failure = std::move(failure);
        chunk.done = true;
    }
    chunkDone_.notify_all();
}

void ParallelDeflater::Work(Deflater& deflater) {
    for (;;) {
        std::shared_ptr<Chunk> chunk;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            chunk = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Nothing may leave a worker: a failure (no memory) goes to whoever takes the chunk.
        std::exception_ptr failure;
        try {
            Compress(deflater, *chunk);
        } catch (...) {
            failure = std::current_exception();
        }
        MarkDone(*chunk, std::move(failure));
    }
}

std::shared_ptr<ParallelDeflater::Chunk> ParallelDeflater::DoneFront() {
    std::unique_lock lock(mutex_);
    if (inOrder_.empty()) return nullptr;
    // An unfinished front chunk is waited for only when the window is full or the data has ended.
    // Otherwise nullptr tells the caller to feed more input.
    if (!inOrder_.front()->done) {
        if (!last_ && inOrder_.size() < window_) return nullptr;
        chunkDone_.wait(lock, [this] { return inOrder_.front()->done; });
    }
    // The failure stays on the chunk, which is not popped, so a later call throws it again.
    if (inOrder_.front()->failure) std::rethrow_exception(inOrder_.front()->failure);
    return inOrder_.front();
}

void ParallelDeflater::PopFront(const Chunk& front) {
    std::lock_guard lock(mutex_);
    inOrder_.pop_front();
    // finished_ becomes true once the last chunk leaves the queue.
    finished_ = front.last;
}

std::size_t ParallelDeflater::Drain(unsigned char* output, std::size_t capacity) {
    std::shared_ptr<Chunk> front = DoneFront();
    if (!front) return 0;
    // The CRC is folded in when the chunk's first bytes are drained, using the input size kept
    // after the input was freed.
    if (drainedAt_ == 0)
        crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, front->crc, static_cast<z_off_t>(front->size)));
    std::size_t count = std::min(capacity, front->output.size() - drainedAt_);
    std::memcpy(output, front->output.data() + drainedAt_, count);
    drainedAt_ += count;
    compressed_ += count;
    // A chunk leaves the queue only once its whole output is copied; until then, later calls
    // resume from drainedAt_.
    if (drainedAt_ == front->output.size()) {
        drainedAt_ = 0;
        PopFront(*front);
    }
    return count;
}

bool ParallelDeflater::TakeChunk(std::vector<unsigned char>& output, std::size_t& inputSize) {
    while (std::shared_ptr<Chunk> front = DoneFront()) {
        PopFront(*front);
        // Empty chunks are popped and skipped, and the loop moves on to the next done chunk.
        if (front->output.empty()) continue;
        compressed_ += front->output.size();
        // The swap hands over the buffer without copying, and output's old contents go with the
        // dropped chunk.
        output.swap(front->output);
        inputSize = front->size;
        return true;
    }
    return false;
}

}  // namespace compression
