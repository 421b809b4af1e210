/*
 * Runs the packer on its own thread over a backup file that the tool is still writing. When the
 * thread is joined, the caller gets back either the archive or the packer's exception.
 */
#include "app/run/packing_alongside.h"

#include "platform/thread_priority.h"

namespace app {

PackingAlongside::PackingAlongside(const ArchiveFormat& format, ArchiveJob job, bool lowPriority)
    : backup_(job.backupPath), job_(std::move(job)) {
    // The packer reads the stop flag through the job, so raising stop_ makes it give up.
    job_.stop = &stop_;
    packer_ = std::thread([this, &format, lowPriority] {
        // Threads started from here take its priority with them.
        if (lowPriority) platform::LowerThisThreadPriority();
        try {
            format.Pack(job_, leftOut_);
        } catch (...) {
            // The exception is stored so that Archive can rethrow it on the caller's thread.
            failure_ = std::current_exception();
        }
    });
}

PackingAlongside::~PackingAlongside() {
    // The stop flag is raised before the join so that a packer still following the file ends
    // instead of waiting.
    stop_ = true;
    if (packer_.joinable()) packer_.join();
}

void PackingAlongside::WriterEnded() {
    backup_.Release();
    packer_.join();
}

// Call this after WriterEnded has joined the thread; until then, the thread may still be writing
// failure_ and leftOut_.
std::string PackingAlongside::Archive(std::vector<std::string>& leftOut) {
    if (failure_) std::rethrow_exception(failure_);
    leftOut.insert(leftOut.end(), leftOut_.begin(), leftOut_.end());
    return job_.archivePath;
}

}  // namespace app
