/*
 * Reads an archive back against the backup with the format the cabinet flag chooses.
 */
#include "app/compression.h"

#include "app/archive_format.h"

namespace app {

void ReadArchiveBack(const std::string& archiveName, bool cabinet, const std::string& backupPath) {
    ArchiveFormatFor(cabinet ? ArchiveKind::Cabinet : ArchiveKind::Zip)->ReadBack(archiveName, backupPath);
}

}  // namespace app
