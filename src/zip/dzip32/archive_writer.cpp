#include "zip/dzip32/archive_writer.h"

#include <zip.h>

#include <memory>

#include "zip/dzip32/deflater.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/percent.h"

namespace compression {
namespace {

// Progress of the whole write, counted in bytes read from the items.
struct Progress {
    explicit Progress(Reporter& owner) : reporter(owner) {}

    Reporter& reporter;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    int lastMajor = -1;
    std::string failedItem;
    std::string failure;
};

// Stands between libzip and its file source to count the bytes read, report them and stop on
// cancel, and to deflate them when the item is compressed. The file itself is read by libzip's
// own file source.
struct ItemSource {
    static constexpr std::size_t kInputBlock = 1 << 16;

    ItemSource(zip_source_t* itemFile, const ArchiveItem& archiveItem, Progress& writeProgress, int itemLevel)
        : file(itemFile), item(&archiveItem), progress(&writeProgress), level(itemLevel) {}

    zip_source_t* file = nullptr;
    const ArchiveItem* item = nullptr;
    Progress* progress = nullptr;
    int level = 0;
    std::uint64_t done = 0;
    int lastMinor = -1;
    zip_error_t error{};
    std::unique_ptr<Deflater> deflater;
    std::unique_ptr<unsigned char[]> input;

    zip_int64_t Fail() {
        zip_error_t* cause = zip_source_error(file);
        zip_error_set(&error, zip_error_code_zip(cause), zip_error_code_system(cause));
        if (progress->failedItem.empty()) {
            progress->failedItem = item->path;
            progress->failure = zip_error_strerror(&error);
        }
        return -1;
    }

    bool Report() {
        int minor = PercentOf(done, item->size);
        int major = PercentOf(progress->done, progress->total);
        bool goOn = true;
        if (minor != lastMinor) goOn = progress->reporter.Minor(item->entryName, lastMinor = minor) && goOn;
        if (major != progress->lastMajor)
            goOn = progress->reporter.Major(item->entryName, progress->lastMajor = major) && goOn;
        return goOn;
    }

    // Reads from the file, counting and reporting; -1 on a read failure or a cancel.
    zip_int64_t ReadFile(void* data, zip_uint64_t length) {
        if (progress->reporter.Cancelled()) return Cancel();
        zip_int64_t got = zip_source_read(file, data, length);
        if (got < 0) return Fail();
        done += static_cast<std::uint64_t>(got);
        progress->done += static_cast<std::uint64_t>(got);
        if (!Report()) return Cancel();
        return got;
    }

    zip_int64_t Cancel() {
        zip_error_set(&error, ZIP_ER_CANCELLED, 0);
        return -1;
    }

    zip_int64_t Read(void* data, zip_uint64_t length) {
        if (!deflater) return ReadFile(data, length);
        std::size_t produced = 0;
        while (produced == 0 && !deflater->Finished()) {
            if (deflater->NeedsInput()) {
                zip_int64_t got = ReadFile(input.get(), kInputBlock);
                if (got < 0) return -1;
                deflater->Feed(input.get(), static_cast<std::size_t>(got), got == 0);
            }
            produced = deflater->Drain(static_cast<unsigned char*>(data), length);
        }
        return static_cast<zip_int64_t>(produced);
    }

    zip_int64_t Open() {
        if (zip_source_open(file) < 0) return Fail();
        done = 0;
        lastMinor = -1;
        if (level <= 0) return 0;
        deflater = std::make_unique<Deflater>(level);
        if (!input) input = std::make_unique<unsigned char[]>(kInputBlock);
        if (deflater->Ready()) return 0;
        zip_source_close(file);
        zip_error_set(&error, ZIP_ER_MEMORY, 0);
        return -1;
    }

    // A compressed item says it is deflate data already, so libzip copies it as it comes; its
    // check sum and compressed size are known once all is read.
    zip_int64_t Stat(zip_stat_t* stat) {
        if (zip_source_stat(file, stat) < 0) return Fail();
        if (level <= 0) return sizeof(zip_stat_t);
        stat->valid &= ~static_cast<zip_uint64_t>(ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE);
        stat->valid |= ZIP_STAT_COMP_METHOD;
        stat->comp_method = ZIP_CM_DEFLATE;
        if (deflater && deflater->Finished()) {
            stat->crc = deflater->Crc();
            stat->comp_size = deflater->CompressedSize();
            stat->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
        }
        return sizeof(zip_stat_t);
    }

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<ItemSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                return self->Open();
            case ZIP_SOURCE_READ:
                return self->Read(data, length);
            case ZIP_SOURCE_CLOSE:
                zip_source_close(self->file);
                return 0;
            case ZIP_SOURCE_STAT:
                return self->Stat(static_cast<zip_stat_t*>(data));
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, length);
            case ZIP_SOURCE_FREE:
                zip_source_free(self->file);
                zip_error_fini(&self->error);
                delete self;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Queues one item; false with the failure noted when libzip refuses it.
bool Queue(zip_t* archive, const ArchiveItem& item, int level, Progress& progress) {
    if (item.path.empty()) {
        if (zip_name_locate(archive, item.entryName.c_str(), 0) >= 0) return true;
        if (zip_dir_add(archive, item.entryName.c_str(), ZIP_FL_ENC_GUESS) >= 0) return true;
        progress.failure = zip_strerror(archive);
        return false;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* file = zip_source_file_create(item.path.c_str(), 0, -1, &error);
    if (!file) {
        progress.failedItem = item.path;
        progress.failure = zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    auto* state = new ItemSource(file, item, progress, level);
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, &ItemSource::Callback, state);
    if (!source) {
        ItemSource::Callback(state, nullptr, 0, ZIP_SOURCE_FREE);
        progress.failure = zip_strerror(archive);
        return false;
    }
    zip_int64_t index = zip_file_add(archive, item.entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        progress.failure = zip_strerror(archive);
        return false;
    }
    // Deflate data comes from the item source itself; the level still goes into the entry's flags.
    auto position = static_cast<zip_uint64_t>(index);
    if (level <= 0) zip_set_file_compression(archive, position, ZIP_CM_STORE, 0);
    else zip_set_file_compression(archive, position, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
    return true;
}

std::int32_t Failure(const std::string& path, const Progress& progress) {
    if (progress.reporter.Cancelled()) return kDzipCancelled;
    if (!progress.failedItem.empty()) {
        progress.reporter.Message(kDzipMessageReadError, progress.failedItem, progress.failure);
        return kDzipReadError;
    }
    progress.reporter.Message(kDzipMessageWriteError, path, progress.failure);
    return kDzipWriteError;
}

}  // namespace

std::int32_t WriteArchive(const std::string& path, const std::vector<ArchiveItem>& items, int level,
                          Reporter& reporter) {
    Progress progress(reporter);
    for (const ArchiveItem& item : items) progress.total += item.size;

    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE, &code);
    if (!archive) {
        progress.failure = ErrorText(code);
        return Failure(path, progress);
    }
    for (const ArchiveItem& item : items) {
        if (!Queue(archive, item, level, progress)) {
            zip_discard(archive);
            return Failure(path, progress);
        }
    }
    if (zip_close(archive) != 0) {
        if (progress.failure.empty()) progress.failure = zip_strerror(archive);
        zip_discard(archive);
        return Failure(path, progress);
    }
    reporter.Major(path, 100);
    return kDzipSuccess;
}

}  // namespace compression
