/*
 * Ranks every entry by BackupEntryFit, then streams the best one into a new target file, which
 * Finish keeps only at the expected size.
 */
#include "zip/zip_extract.h"

#include "zip/extraction_target.h"
#include "zip/zip_reader.h"

namespace compression {

void ExtractZipBackup(const std::string& path, const RequiredEntry& backup, const std::string& targetPath) {
    ZipReader archive = OpenZipReader(path, ExtractionFailed);
    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    int bestFit = 0;
    zip_uint64_t best = 0;
    for (zip_int64_t index = 0; index < entries; ++index) {
        auto position = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), position, 0, &stat) != 0)
            throw ExtractionFailed(path, zip_strerror(archive.get()));
        int fit = stat.name ? BackupEntryFit(stat.name, stat.size, backup) : 0;
        // A strict comparison keeps the first entry of the highest fit. For "a/b.bak" (1) followed
        // by "b.bak" (2), the second wins; of two bare names, the first wins.
        if (fit > bestFit) bestFit = fit, best = position;
    }
    if (!bestFit) throw ExtractionFailed(path, MissingEntry(backup));
    // The target is created only after an entry is chosen, so a missing backup leaves no file
    // behind.
    ExtractionTarget target(path, targetPath);
    ReadZipEntry(archive.get(), best, path, ExtractionFailed,
                 [&target](const char* data, std::size_t size) { target.Write(data, size); });
    target.Finish(backup);
}

}  // namespace compression
