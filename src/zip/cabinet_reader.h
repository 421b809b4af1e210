#pragma once
// What the read-back of a cabinet and taking its backup out share: the cabinet opened through
// libmspack, the cabinet reader cabextract is built on, not through the library that wrote it, and
// an entry decompressed into the caller's hands.

#include <mspack.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zip/read_back.h"

namespace compression {

class CabinetReader {
public:
    // Where an entry's data goes, chunk by chunk; throws platform::Error when it cannot take it.
    using Sink = std::function<void(const void* data, std::size_t size)>;

    // Opens the cabinet at path, read through platform::ReadOnlyFile; throws failed(path, reason).
    CabinetReader(const std::string& path, ArchiveFailure failed);
    ~CabinetReader();
    CabinetReader(const CabinetReader&) = delete;
    CabinetReader& operator=(const CabinetReader&) = delete;

    const mscabd_cabinet& Cabinet() const { return *cabinet_; }

    // Decompresses the file's data into sink and returns how many bytes came out. Every data block
    // read on the way is checked against its checksum. Throws failed(path, reason), the sink's error
    // being the reason when it failed.
    std::uint64_t Extract(mscabd_file* file, const Sink& sink);

    struct System;

private:
    std::string path_;
    ArchiveFailure failed_;
    std::unique_ptr<System> system_;
    mscab_decompressor* reader_ = nullptr;
    mscabd_cabinet* cabinet_ = nullptr;
};

}  // namespace compression
