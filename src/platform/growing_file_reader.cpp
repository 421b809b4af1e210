#include "platform/growing_file_reader.h"

#include "platform/read_only_file.h"

namespace platform {

GrowingFileReader::GrowingFileReader(const ReadOnlyFile& file, bool follow)
    : file_(file), following_(follow), modifiedSeconds_(file.ModifiedSeconds()) {}

std::optional<std::size_t> GrowingFileReader::Read(void* buffer, std::size_t size, const GoOn& goOn) {
    // The wait is woken by the file's growth; the bound only keeps goOn asked now and then.
    constexpr int kLongestWaitMs = 100;
    std::size_t got = file_.ReadAt(offset_, buffer, size);
    while (got == 0 && following_) {
        following_ = file_.WriterAtWork();
        if (!following_) modifiedSeconds_ = file_.ModifiedSecondsNow();
        // Written before the writer let go, or while it was asked about.
        got = file_.ReadAt(offset_, buffer, size);
        if (got > 0 || !following_) break;
        if (!goOn()) return std::nullopt;
        file_.WaitForMore(offset_, kLongestWaitMs);
        got = file_.ReadAt(offset_, buffer, size);
    }
    offset_ += got;
    return got;
}

}  // namespace platform
