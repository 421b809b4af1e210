#pragma once
// Writes the archive's items with libzip: an existing archive is updated (an entry of the same
// name replaced, the others kept), a new one created. libzip writes to a temporary file beside
// the archive and renames it at the end, so a failure leaves the old archive or none. A file
// that is gone or cannot be read by the time it is written is left out with a message (code 4)
// and the archive written again without it.

#include <cstdint>
#include <string>
#include <vector>

#include "zip/dzip32/item_list.h"
#include "zip/dzip32/reporter.h"

namespace compression {

struct WriteOptions {
    int level = 5;        // 0 stores, 1 to 9 deflate levels
    int threads = 1;      // deflating
    bool follow = false;  // items still being written are read as they grow
};

// Writes items into the archive at path; returns one of the library's results, "nothing to do"
// when nothing is left to write.
std::int32_t WriteArchive(const std::string& path, const std::vector<ArchiveItem>& items, const WriteOptions& options,
                          Reporter& reporter);

}  // namespace compression
