#pragma once
// CabinetMaker: writes one Microsoft cabinet with MSZIP compression, in a single folder, with
// spanning and set identifier left at 0. Entries carry the bare file names and the files'
// modification times in local time. The data is deflated on several threads, the cabinet the
// same byte for byte whatever their number, and a file still being written can be followed to its
// end. The cabinet is written under a temporary name beside its final one and renamed when
// complete; a failure leaves neither.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zip/cabinet_format.h"

namespace compression {

class CabinetMaker {
public:
    using ProgressHandler = std::function<void(int percent)>;

    static constexpr int kMostThreads = 32;

    CabinetMaker();
    ~CabinetMaker();
    CabinetMaker(const CabinetMaker&) = delete;
    CabinetMaker& operator=(const CabinetMaker&) = delete;

    // Starts a new cabinet to be written at path; a cabinet still held is dropped. Messages call it
    // archiveName, the name it will have for the user (the path's file name when none is given:
    // a cabinet made in a run's work folder is reached through /proc, no name to look for).
    void SetFileName(const std::string& path, const std::string& archiveName = "");
    const std::string& FileName() const { return fileName_; }

    // How many threads deflate, 1 to kMostThreads; at first as many as there are processors the
    // process may run on.
    void SetThreads(int threads);

    // From now on a file that is still being written when added (a platform::FileBeingWritten
    // holds it) is read as it grows until its writer lets it go, and goes in with the size and
    // time it has then. A writer that failed sets stop: Close then writes nothing and throws.
    void FollowWriters(const std::atomic<bool>& stop);

    // Adds the files of the mask's folder whose names match the mask's name part. Only plain files
    // match, never through a link, and hidden or system ones only when attributeFilter holds their
    // attribute. A name part without wildcards names exactly one file (letter case and all).
    // Each file is taken as it stands now: renaming or removing it before Close changes nothing.
    // Throws platform::Error when no cabinet is held, nothing matches, or a file cannot be added;
    // for a file the message names it and says why ("<path>" é um link simbólico, "<path>" não é um
    // arquivo comum (FIFO), "<path>" não pode ser lido: <reason>, ...; "<path>" (<n> bytes) não cabe
    // no arquivo CAB <archiveName>: ...).
    void AddFiles(const std::string& mask, std::uint32_t attributeFilter);

    // Completes and writes the cabinet; afterwards none is held. Throws platform::Error, also when
    // an added file has since become shorter than it was when added, a followed file grows beyond
    // what a cabinet holds (naming archiveName), or stop was set.
    void Close();

    // The cabinet as a whole, 0 to 100; told again, unchanged, on every wait for a followed file's
    // writer, so that the caller sees the maker at work.
    ProgressHandler OnArchiveProgress;
    ProgressHandler OnItemProgress;  // the file being packed, 0 to 100

    class Cabinet;

private:
    std::string fileName_;
    std::string archiveName_;
    int threads_;
    const std::atomic<bool>* stop_ = nullptr;
    std::unique_ptr<Cabinet> cabinet_;
};

}  // namespace compression
