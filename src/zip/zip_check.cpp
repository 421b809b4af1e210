#include "zip/zip_check.h"

#include <zip.h>

#include <memory>
#include <vector>


namespace compression {

void CheckZipArchive(const std::string& path, const RequiredEntry& backup) {
    auto Damaged = DamagedArchive;
    bool backupFound = false;
    int code = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code),
                                                     zip_discard);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Damaged(path, text);
    }
    std::vector<char> buffer(1 << 20);
    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < entries; ++index) {
        auto position = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), position, 0, &stat) != 0) throw Damaged(path, zip_strerror(archive.get()));
        std::string name = stat.name ? stat.name : "?";
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry(zip_fopen_index(archive.get(), position, 0), zip_fclose);
        if (!entry) throw Damaged(path, name + ": " + zip_strerror(archive.get()));
        zip_uint64_t read = 0;
        for (;;) {
            zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0) throw Damaged(path, name + ": " + zip_file_strerror(entry.get()));
            if (got == 0) break;
            read += static_cast<zip_uint64_t>(got);
        }
        if ((stat.valid & ZIP_STAT_SIZE) && read != stat.size)
            throw Damaged(path, name + ": " + std::to_string(read) + " bytes em vez de " + std::to_string(stat.size));
        if (IsRequiredEntry(name, backup) && read == backup.size) backupFound = true;
    }
    if (!backupFound) throw Damaged(path, MissingEntry(backup));
}

}  // namespace compression
