/*
 * Opens the archive with read-back errors and reads each entry in full. It compares the bytes read
 * with the listed size and requires an entry that matches the backup's name and size.
 */
#include "zip/zip_check.h"

#include "zip/zip_reader.h"

namespace compression {

void CheckZipArchive(const std::string& path, const RequiredEntry& backup) {
    auto Damaged = DamagedArchive;
    bool backupFound = false;
    ZipReader archive = OpenZipReader(path, Damaged);
    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < entries; ++index) {
        auto position = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), position, 0, &stat) != 0) throw Damaged(path, zip_strerror(archive.get()));
        // A nameless entry is shown as "?" in messages.
        std::string name = stat.name ? stat.name : "?";
        // The sink discards each chunk; only the returned byte count is used here.
        zip_uint64_t read = ReadZipEntry(archive.get(), position, path, Damaged, [](const char*, std::size_t) {});
        if ((stat.valid & ZIP_STAT_SIZE) && read != stat.size)
            throw Damaged(path, name + ": " + std::to_string(read) + " bytes em vez de " + std::to_string(stat.size));
        if (IsRequiredEntry(name, backup) && read == backup.size) backupFound = true;
    }
    // Thrown only after every entry has been read, so a damaged entry is reported before a missing
    // backup.
    if (!backupFound) throw Damaged(path, MissingEntry(backup));
}

}  // namespace compression
