#pragma once
// Reading a finished ZIP archive back before the backup it holds is deleted: through libzip's
// reading side and its own inflater, not through the code that wrote the archive, so that a fault
// of our writer or a write the disk did not keep shows before it is the only copy.

#include <string>

#include "zip/read_back.h"

namespace compression {

// Reads every entry to its end, which checks its size and CRC-32 against the central directory,
// and requires the backup among them. Throws platform::Error naming the archive, the entry and
// what is wrong.
void CheckZipArchive(const std::string& path, const RequiredEntry& backup);

}  // namespace compression
