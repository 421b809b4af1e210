#include "zip/dzip32/archive_writer.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "platform/growing_file_reader.h"
#include "platform/read_only_file.h"
#include "texts/failure_text.h"
#include "zip/deflate/parallel_deflater.h"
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
    std::string failureReason;  // the same, without the failed item's name
};

// Stands between libzip and the item's file: opens it without following a link or waiting on a
// pipe, counts the bytes read, reports them and stops on cancel, and deflates them when the item
// is compressed. The file was a readable plain file when the items were listed; one that is gone
// or cannot be read by now fails this write, naming the item, and nothing waits on it.
struct ItemSource {
    static constexpr std::size_t kInputBlock = 1 << 16;
    // Up to this much of an item is deflated in memory before anything is handed on, so that an
    // item that fits (small files, files that are compressed already) is stored when deflate
    // does not make it smaller. A larger item is deflated as it is read: memory stays near twice
    // this, and what deflate cannot shrink grows by 5 bytes in 16 KiB instead of being stored.
    static constexpr std::size_t kTrialSize = 1 << 20;

    ItemSource(const ArchiveItem& archiveItem, Progress& writeProgress, const WriteOptions& writeOptions)
        : item(&archiveItem),
          progress(&writeProgress),
          options(writeOptions),
          size(archiveItem.size),
          modifiedSeconds(archiveItem.modifiedSeconds) {
        zip_error_init(&error);
    }

    const ArchiveItem* item = nullptr;
    Progress* progress = nullptr;
    WriteOptions options;
    std::unique_ptr<platform::ReadOnlyFile> file;
    std::unique_ptr<platform::GrowingFileReader> reader;
    bool ended = false;      // read to its end
    std::uint64_t size = 0;  // as listed, then as opened, then as read to the end
    std::int64_t modifiedSeconds = 0;
    std::uint64_t done = 0;
    int lastMinor = -1;
    zip_error_t error{};
    // Only while the item is open: libzip keeps every source until the archive is closed.
    std::unique_ptr<ParallelDeflater> deflater;
    std::unique_ptr<unsigned char[]> input;
    std::vector<unsigned char> pending;  // handed on before anything else is read
    std::size_t pendingAt = 0;
    bool tried = false;
    bool stored = false;
    // What a compressed item came to, kept when it is closed.
    bool finished = false;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;

    zip_int64_t Fail(int code, const std::exception& failure) {
        zip_error_set(&error, code, 0);
        if (progress->failedItem.empty()) {
            progress->failedItem = item->path;
            progress->failure = texts::FailureText(failure);
            const auto* onItem = dynamic_cast<const platform::Error*>(&failure);
            progress->failureReason =
                onItem && onItem->Path() == item->path ? texts::FailureReason(*onItem) : progress->failure;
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

    // Reads from the file, counting and reporting; -1 on a read failure or a cancel. The caller
    // is asked on every wait for a writer whether to go on.
    zip_int64_t ReadFile(void* data, zip_uint64_t length) {
        if (progress->reporter.Cancelled()) return Cancel();
        auto goOn = [this] { return progress->reporter.Major(item->entryName, progress->lastMajor); };
        std::optional<std::size_t> got = reader->Read(data, static_cast<std::size_t>(length), goOn);
        if (!got) return Cancel();
        // The entry is dated when its writer finished, as a file packed afterwards would be.
        modifiedSeconds = reader->ModifiedSeconds();
        if (*got == 0) {
            size = done;
            ended = true;
        }
        done += *got;
        progress->done += *got;
        if (!Report()) return Cancel();
        return static_cast<zip_int64_t>(*got);
    }

    zip_int64_t Cancel() {
        zip_error_set(&error, ZIP_ER_CANCELLED, 0);
        return -1;
    }

    // Deflates the item's start in memory; when that is all of it and deflate did not make it
    // smaller, the item is stored instead.
    zip_int64_t Try() {
        std::vector<unsigned char> held;
        while (!deflater->Finished() && held.size() <= kTrialSize) {
            if (deflater->NeedsInput()) {
                zip_int64_t got = ReadFile(input.get(), kInputBlock);
                if (got < 0) return -1;
                held.insert(held.end(), input.get(), input.get() + got);
                deflater->Feed(input.get(), static_cast<std::size_t>(got), got == 0);
            }
            std::size_t at = pending.size();
            pending.resize(at + kInputBlock);
            pending.resize(at + deflater->Drain(pending.data() + at, kInputBlock));
        }
        if (deflater->Finished() && pending.size() >= held.size()) {
            pending = std::move(held);
            stored = true;
        }
        tried = true;
        return 0;
    }

    zip_int64_t Read(void* data, zip_uint64_t length) {
        if (!deflater) return ReadFile(data, length);
        if (!tried && Try() < 0) return -1;
        if (pendingAt < pending.size()) {
            std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), pending.size() - pendingAt);
            std::memcpy(data, pending.data() + pendingAt, count);
            pendingAt += count;
            return static_cast<zip_int64_t>(count);
        }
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
        file = platform::ReadOnlyFile::Open(item->path);
        reader = std::make_unique<platform::GrowingFileReader>(*file, options.follow && file->WriterAtWork());
        size = file->Size();
        modifiedSeconds = file->ModifiedSeconds();
        done = 0;
        lastMinor = -1;
        tried = stored = finished = ended = false;
        pendingAt = 0;
        if (options.level <= 0) return 0;
        deflater = std::make_unique<ParallelDeflater>(options.level, options.threads);
        input = std::make_unique<unsigned char[]>(kInputBlock);
        if (deflater->Ready()) return 0;
        Close();
        zip_error_set(&error, ZIP_ER_MEMORY, 0);
        return -1;
    }

    void Close() {
        if (deflater && deflater->Finished()) {
            finished = true;
            crc = deflater->Crc();
            compressedSize = stored ? done : deflater->CompressedSize();
        }
        reader.reset();
        file.reset();
        deflater.reset();
        input.reset();
        std::vector<unsigned char>().swap(pending);
    }

    // A compressed item says it is deflate data already, so libzip copies it as it comes; its
    // method (stored when deflate did not help), check sum and compressed size are known once it
    // has been read and closed, and libzip takes them from its last look at the finished entry.
    zip_int64_t Stat(zip_stat_t* stat) {
        zip_stat_init(stat);
        // A file that may still grow has no size until it is read, so libzip makes room for a
        // large one in the entry's header.
        stat->valid = ZIP_STAT_MTIME | (options.follow && !ended ? 0 : ZIP_STAT_SIZE);
        stat->size = size;
        stat->mtime = static_cast<time_t>(modifiedSeconds);
        if (options.level <= 0) return sizeof(zip_stat_t);
        stat->valid |= ZIP_STAT_COMP_METHOD;
        stat->comp_method = stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (finished) {
            stat->crc = crc;
            stat->comp_size = compressedSize;
            stat->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
        }
        return sizeof(zip_stat_t);
    }

    zip_int64_t Run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN: return Open();
            case ZIP_SOURCE_READ: return Read(data, length);
            case ZIP_SOURCE_CLOSE: Close(); return 0;
            case ZIP_SOURCE_STAT: return Stat(static_cast<zip_stat_t*>(data));
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    // Nothing may unwind through libzip: a failure to open or read becomes the source's error.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<ItemSource*>(state);
        if (command == ZIP_SOURCE_FREE) {
            zip_error_fini(&self->error);
            delete self;
            return 0;
        }
        try {
            return self->Run(data, length, command);
        } catch (const std::exception& failure) {
            return self->Fail(command == ZIP_SOURCE_OPEN ? ZIP_ER_OPEN : ZIP_ER_READ, failure);
        }
    }
};

// The Unix mode in the upper half of the external attributes, as Info-ZIP writes it, so that unzip
// gives the file back its permission bits; the low byte keeps the DOS read-only and folder bits.
zip_uint32_t ExternalAttributes(const ArchiveItem& item) {
    constexpr zip_uint32_t kUnixFile = 0100000;
    constexpr zip_uint32_t kUnixFolder = 0040000;
    constexpr zip_uint32_t kOwnerWrite = 0200;
    constexpr zip_uint32_t kDosReadOnly = 0x01;
    constexpr zip_uint32_t kDosFolder = 0x10;
    bool folder = item.path.empty();
    zip_uint32_t mode = (folder ? kUnixFolder : kUnixFile) | item.permissions;
    return mode << 16 | (folder ? kDosFolder : 0) | ((item.permissions & kOwnerWrite) == 0 ? kDosReadOnly : 0);
}

std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Queues one item; false with the failure noted when libzip refuses it.
bool Queue(zip_t* archive, const ArchiveItem& item, const WriteOptions& options, Progress& progress) {
    const int level = options.level;
    zip_int64_t index;
    if (item.path.empty()) {
        if (zip_name_locate(archive, item.entryName.c_str(), 0) >= 0) return true;
        index = zip_dir_add(archive, item.entryName.c_str(), ZIP_FL_ENC_GUESS);
    } else {
        auto* state = new ItemSource(item, progress, options);
        zip_source_t* source = zip_source_function(archive, &ItemSource::Callback, state);
        if (!source) {
            ItemSource::Callback(state, nullptr, 0, ZIP_SOURCE_FREE);
            progress.failure = zip_strerror(archive);
            return false;
        }
        index = zip_file_add(archive, item.entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (index < 0) zip_source_free(source);
    }
    if (index < 0) {
        progress.failure = zip_strerror(archive);
        return false;
    }
    auto position = static_cast<zip_uint64_t>(index);
    zip_file_set_external_attributes(archive, position, 0, ZIP_OPSYS_UNIX, ExternalAttributes(item));
    if (item.path.empty()) {
        // zip_dir_add dates the entry at the run: it takes the folder's own time instead.
        if (zip_file_set_mtime(archive, position, static_cast<time_t>(item.modifiedSeconds), 0) == 0) return true;
        progress.failure = zip_strerror(archive);
        return false;
    }
    // Deflate data comes from the item source itself; the level still goes into the entry's flags.
    if (level <= 0)
        zip_set_file_compression(archive, position, ZIP_CM_STORE, 0);
    else
        zip_set_file_compression(archive, position, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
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

// One write of the items; false with the failure noted. A failed write leaves the old archive or
// none: libzip drops its temporary file when the close fails, and zip_discard writes nothing.
bool WriteOnce(const std::string& path, const std::vector<ArchiveItem>& items, const WriteOptions& options,
               Progress& progress) {
    for (const ArchiveItem& item : items) progress.total += item.size;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE, &code);
    if (!archive) {
        progress.failure = ErrorText(code);
        return false;
    }
    for (const ArchiveItem& item : items) {
        if (!Queue(archive, item, options, progress)) {
            zip_discard(archive);
            return false;
        }
    }
    if (zip_close(archive) != 0) {
        if (progress.failure.empty()) progress.failure = zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace

std::int32_t WriteArchive(const std::string& path, const std::vector<ArchiveItem>& items, const WriteOptions& options,
                          Reporter& reporter) {
    // A file that is gone or cannot be read by the time it is written is left out like one met so
    // when listing, and the archive is written again without it. Each rewrite starts over, so only
    // so many files are left out this way before the archive fails as a whole.
    constexpr int kMostLeftOutWhileWriting = 8;
    std::vector<ArchiveItem> remaining = items;
    for (int leftOut = 0;; ++leftOut) {
        Progress progress(reporter);
        if (WriteOnce(path, remaining, options, progress)) break;
        if (reporter.Cancelled() || progress.failedItem.empty() || leftOut == kMostLeftOutWhileWriting)
            return Failure(path, progress);
        reporter.Message(kDzipMessageFileLeftOut, progress.failedItem, progress.failureReason);
        std::erase_if(remaining, [&](const ArchiveItem& item) { return item.path == progress.failedItem; });
        if (remaining.empty()) return kDzipNothingToDo;
    }
    reporter.Major(path, 100);
    return kDzipSuccess;
}

}  // namespace compression
