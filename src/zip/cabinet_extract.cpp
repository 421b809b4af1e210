/*
 * Scores every cabinet entry with BackupEntryFit and picks the highest positive score. The reader
 * then streams that entry, block by block, into an ExtractionTarget, and Finish checks the result
 * against backup.
 */
#include "zip/cabinet_extract.h"

#include "zip/cabinet_reader.h"
#include "zip/extraction_target.h"

namespace compression {

void ExtractCabinetBackup(const std::string& path, const RequiredEntry& backup, const std::string& targetPath) {
    CabinetReader reader(path, ExtractionFailed);
    int bestFit = 0;
    mscabd_file* best = nullptr;
    for (mscabd_file* file = reader.Cabinet().files; file; file = file->next) {
        int fit = BackupEntryFit(file->filename, file->length, backup);
        // The comparison is strictly greater, so among entries with equal scores the first one
        // listed is kept.
        if (fit > bestFit) bestFit = fit, best = file;
    }
    if (!best) throw ExtractionFailed(path, MissingEntry(backup));
    ExtractionTarget target(path, targetPath);
    reader.Extract(best, [&target](const void* data, std::size_t size) { target.Write(data, size); });
    target.Finish(backup);
}

}  // namespace compression
