#pragma once
// CabinetMaker: writes one Microsoft cabinet with MSZIP compression, in a single folder, with
// spanning and set identifier left at 0. Entries carry the bare file names and the files'
// modification times in local time. The cabinet is written under a temporary name beside its
// final one and renamed when complete.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace compression {

class CabinetMaker {
public:
    using ProgressHandler = std::function<void(int percent)>;

    // The format counts a folder's data blocks in 16 bits, each block holding up to 32 KiB.
    static constexpr std::uint64_t kMaximumFolderBytes = 65535ull * 32768ull;

    CabinetMaker();
    ~CabinetMaker();
    CabinetMaker(const CabinetMaker&) = delete;
    CabinetMaker& operator=(const CabinetMaker&) = delete;

    // Starts a new cabinet of that name; a cabinet still held is dropped.
    void SetFileName(const std::string& path);
    const std::string& FileName() const { return fileName_; }

    // Adds the files of the mask's folder whose names match the mask's name part. Only plain files
    // match, never through a link, and hidden or system ones only when attributeFilter holds their
    // attribute. A name part without wildcards names exactly one file (letter case and all).
    // Each file is taken as it stands now: renaming or removing it before Close changes nothing.
    // Throws platform::Error when no cabinet is held, nothing matches, or a file cannot be added;
    // for a file the message names it and says why ("<path>" é um link simbólico, "<path>" não é um
    // arquivo comum (FIFO), "<path>" não pode ser lido: <reason>, ...; "<path>" (<n> bytes) não cabe
    // no arquivo CAB <the cabinet's file name>: ...).
    void AddFiles(const std::string& mask, std::uint32_t attributeFilter);

    // Completes and writes the cabinet; afterwards none is held. Throws platform::Error, also when
    // an added file has since become shorter than it was when added.
    void Close();

    ProgressHandler OnArchiveProgress;  // the cabinet as a whole, 0 to 100
    ProgressHandler OnItemProgress;     // the file being packed, 0 to 100

    class Cabinet;

private:
    std::string fileName_;
    std::unique_ptr<Cabinet> cabinet_;
};

}  // namespace compression
