/*
 * Makes the new file a backup is extracted into and counts every byte written through it. Finish
 * compares that count with the expected size before closing the file, and any failure to create or
 * close the file is reported as an extraction error that names the archive.
 */
#include "zip/extraction_target.h"
#include "texts/failure_text.h"

namespace compression {
namespace {

// A function-try-block, so a creation failure raised in the constructor's member initializer comes
// back naming the archive instead of the target.
platform::NewFile Created(const std::string& archivePath, const std::string& targetPath) try {
    return platform::NewFile(targetPath);
} catch (const platform::Error& failure) {
    throw ExtractionFailed(archivePath, texts::FailureText(failure));
}

}  // namespace

platform::Error ExtractionFailed(const std::string& path, const std::string& what) {
    return platform::Error("O backup não pôde ser extraído de " + path + ": " + what);
}

ExtractionTarget::ExtractionTarget(const std::string& archivePath, const std::string& targetPath)
    : archivePath_(archivePath), file_(Created(archivePath, targetPath)) {}

void ExtractionTarget::Write(const void* data, std::size_t size) {
    file_.Write(data, size);
    written_ += size;
}

void ExtractionTarget::Finish(const RequiredEntry& backup) {
    // A known size of 0 skips the count check. With a size of 1000 and 998 bytes written, this
    // throws before file_.Finish is reached.
    if (backup.size && written_ != backup.size)
        throw ExtractionFailed(archivePath_, "o backup \"" + backup.name + "\" saiu com " + std::to_string(written_) +
                                                 " bytes em vez de " + std::to_string(backup.size));
    try {
        file_.Finish();
    } catch (const platform::Error& failure) {
        throw ExtractionFailed(archivePath_, texts::FailureText(failure));
    }
}

}  // namespace compression
