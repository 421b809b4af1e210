#pragma once
// Taking the backup out of a ZIP archive, for a restore from it: through libzip's reading side, as
// the read-back reads, in chunks, so that a backup of any size passes through little memory.

#include <string>

#include "zip/read_back.h"

namespace compression {

// Writes the backup's entry to targetPath, a new file: the entry of its bare name, else one whose
// path ends in it, of size backup.size when that is known; its CRC-32 is checked as its end is
// read. Throws platform::Error ("O backup não pôde ser extraído de <path>: <what>"); a partial
// target is removed.
void ExtractZipBackup(const std::string& path, const RequiredEntry& backup, const std::string& targetPath);

}  // namespace compression
