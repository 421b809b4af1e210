/*
 * Opens a ZIP archive read-only and reads one entry to its end. Each libzip failure, and each
 * platform::Error thrown by the sink, becomes the caller's ArchiveFailure, built from the archive
 * path and a reason text. ReadZipEntry takes a raw zip_t*, such as the one a ZipReader holds.
 */
#include "zip/zip_reader.h"
#include "texts/failure_text.h"

namespace compression {

ZipReader OpenZipReader(const std::string& path, ArchiveFailure failed) {
    int code = 0;
    // zip_discard frees the handle without writing anything back.
    ZipReader archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code), zip_discard);
    if (archive) return archive;
    zip_error_t error;
    // No archive exists to ask yet, so the bare open code is turned into text through a temporary
    // zip_error_t.
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw failed(path, text);
}

std::uint64_t ReadZipEntry(zip_t* archive, zip_uint64_t index, const std::string& path, ArchiveFailure failed,
                           const ZipSink& sink) {
    const char* entryName = zip_get_name(archive, index, 0);
    std::string name = entryName ? entryName : "?";
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!entry) throw failed(path, name + ": " + zip_strerror(archive));
    // With 1 MiB chunks, memory stays flat however large the entry is.
    constexpr std::size_t kChunkBytes = 1 << 20;
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    std::uint64_t read = 0;
    for (;;) {
        zip_int64_t got = zip_fread(entry.get(), buffer.get(), kChunkBytes);
        if (got < 0) throw failed(path, name + ": " + zip_file_strerror(entry.get()));
        if (got == 0) return read;
        try {
            sink(buffer.get(), static_cast<std::size_t>(got));
        } catch (const platform::Error& failure) {
            throw failed(path, texts::FailureText(failure));
        }
        read += static_cast<std::uint64_t>(got);
    }
}

}  // namespace compression
