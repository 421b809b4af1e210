#pragma once
// What the read-back of a ZIP archive and taking its backup out share: the archive opened through
// libzip's reading side and its own inflater, not through the code that wrote it, and an entry read
// through to its end in chunks.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zip/read_back.h"

namespace compression {

using ZipReader = std::unique_ptr<zip_t, void (*)(zip_t*)>;

// Opens the archive for reading, with libzip's consistency checks; throws failed(path, reason).
ZipReader OpenZipReader(const std::string& path, ArchiveFailure failed);

// Where an entry's data goes, chunk by chunk; throws platform::Error when it cannot take it.
using ZipSink = std::function<void(const char* data, std::size_t size)>;

// Reads the entry at index to its end, handing each chunk to sink; reaching the end is what makes
// libzip check its size and CRC-32. Returns the bytes read. Throws failed(path, "<entry>: <reason>"),
// or failed(path, <the sink's error>).
std::uint64_t ReadZipEntry(zip_t* archive, zip_uint64_t index, const std::string& path, ArchiveFailure failed,
                           const ZipSink& sink);

}  // namespace compression
