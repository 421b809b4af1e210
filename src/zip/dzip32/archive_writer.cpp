#include "zip/dzip32/archive_writer.h"

#include <zip.h>

#include <memory>

#include "zip/dzip32/dzip_results.h"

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
// cancel. The file itself is read by libzip's own file source.
struct ItemSource {
    zip_source_t* file = nullptr;
    const ArchiveItem* item = nullptr;
    Progress* progress = nullptr;
    std::uint64_t done = 0;
    int lastMinor = -1;
    zip_error_t error{};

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
        int minor = item->size == 0 ? 100 : static_cast<int>(done * 100 / item->size);
        int major = progress->total == 0 ? 100 : static_cast<int>(progress->done * 100 / progress->total);
        bool goOn = true;
        if (minor != lastMinor) goOn = progress->reporter.Minor(item->entryName, lastMinor = minor) && goOn;
        if (major != progress->lastMajor)
            goOn = progress->reporter.Major(item->entryName, progress->lastMajor = major) && goOn;
        return goOn;
    }

    zip_int64_t Read(void* data, zip_uint64_t length) {
        if (progress->reporter.Cancelled()) {
            zip_error_set(&error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        zip_int64_t got = zip_source_read(file, data, length);
        if (got < 0) return Fail();
        done += static_cast<std::uint64_t>(got);
        progress->done += static_cast<std::uint64_t>(got);
        if (!Report()) {
            zip_error_set(&error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return got;
    }

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<ItemSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                if (zip_source_open(self->file) < 0) return self->Fail();
                self->done = 0;
                self->lastMinor = -1;
                return 0;
            case ZIP_SOURCE_READ:
                return self->Read(data, length);
            case ZIP_SOURCE_CLOSE:
                zip_source_close(self->file);
                return 0;
            case ZIP_SOURCE_STAT:
                if (zip_source_stat(self->file, static_cast<zip_stat_t*>(data)) < 0) return self->Fail();
                return sizeof(zip_stat_t);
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
    auto* state = new ItemSource{file, &item, &progress};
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
    if (level <= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    else zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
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
