#pragma once
// Taking the backup out of a cabinet, for a restore from it: through libmspack, as the read-back
// reads, a data block at a time, so that a backup of any size passes through little memory.

#include <string>

#include "zip/read_back.h"

namespace compression {

// Writes the backup's entry to targetPath, a new file: the entry of its bare name, else one whose
// path ends in it, of size backup.size when that is known; each data block's checksum is checked
// as it is read. Throws platform::Error ("O backup não pôde ser extraído de <path>: <what>"); a
// partial target is removed.
void ExtractCabinetBackup(const std::string& path, const RequiredEntry& backup, const std::string& targetPath);

}  // namespace compression
