#include "zip/cabinet_writer.h"

#include <algorithm>
#include <optional>

#include "platform/files.h"
#include "platform/growing_file_reader.h"
#include "platform/new_file.h"
#include "platform/read_only_file.h"
#include "texts/failure_text.h"
#include "zip/deflate/parallel_deflater.h"

namespace compression {
namespace {

// zlib's default, what cabinets made with the stock tools get.
constexpr int kDeflateLevel = 6;
constexpr std::size_t kInputBlock = 1 << 16;

// What ends the writing without wrapping its message in the write's: the file that does not fit,
// a stop.
class Refusal : public platform::Error {
public:
    explicit Refusal(const platform::Error& error) : platform::Error(error) {}
};

// A name beside path where nothing stands yet; the last one tried is given when all are taken,
// and creating it then fails with the reason.
std::string FreeNameBeside(const std::string& path) {
    constexpr int kNamesTried = 100;
    std::string name;
    for (int attempt = 0; attempt < kNamesTried; ++attempt) {
        name = path + ".partial" + std::to_string(attempt);
        if (!platform::PathExists(name)) break;
    }
    return name;
}

// The folder's data blocks, deflated as the data comes and written as soon as they are ready, in
// order; the deflater holds a bounded number of blocks in flight.
class FolderBlocks {
public:
    FolderBlocks(platform::NewFile& file, int threads)
        : file_(file), deflater_(kDeflateLevel, threads, Framing::MszipBlocks) {
        if (!deflater_.Ready()) throw platform::Error("sem memória para compactar");
    }

    void Add(const unsigned char* data, std::size_t size) {
        deflater_.Feed(data, size, false);
        WriteReady();
    }
    void Finish() {
        deflater_.Feed(nullptr, 0, true);
        WriteReady();
    }
    std::uint64_t Blocks() const { return blocks_; }
    std::uint64_t Bytes() const { return bytes_; }

private:
    void WriteReady() {
        std::size_t uncompressed = 0;
        while (deflater_.TakeChunk(block_, uncompressed)) {
            auto header = CabinetDataHeader(block_.data(), block_.size(), uncompressed);
            record_.assign(header.begin(), header.end());
            record_.insert(record_.end(), block_.begin(), block_.end());
            file_.Write(record_.data(), record_.size());
            ++blocks_;
            bytes_ += record_.size();
        }
    }

    platform::NewFile& file_;
    ParallelDeflater deflater_;
    std::vector<unsigned char> block_;
    std::vector<unsigned char> record_;
    std::uint64_t blocks_ = 0;
    std::uint64_t bytes_ = 0;
};

// Reads the entries into the folder, one after the other, counting what the folder holds.
class EntryReader {
public:
    EntryReader(FolderBlocks& folder, const CabinetWriteOptions& options)
        : folder_(folder), options_(options), input_(kInputBlock) {}

    void Read(CabinetEntry& entry, std::size_t index) {
        std::shared_ptr<const platform::ReadOnlyFile> file = entry.held;
        if (!file) file = platform::ReadOnlyFile::Open(entry.path);
        platform::GrowingFileReader reader(*file, entry.followed);
        const auto goOn = [this] {
            if (options_.waiting) options_.waiting();
            return !Stopped();
        };
        Report(index, 0);
        for (;;) {
            if (Stopped()) throw Refusal(StopError());
            // A followed file is refused as soon as its writer has taken it beyond the limit.
            if (entry.followed) {
                const std::uint64_t size = file->SizeNow();
                if (allDone_ - reader.Offset() + size > kCabinetMostFolderBytes)
                    throw Refusal(DoesNotFit(entry.path, size, options_.archiveName));
            }
            // A file not followed gives exactly the size it had when taken, even when it has grown.
            std::uint64_t left = entry.record.size - std::min(entry.record.size, reader.Offset());
            std::size_t wanted =
                entry.followed ? input_.size() : static_cast<std::size_t>(std::min<std::uint64_t>(left, input_.size()));
            if (wanted == 0) break;
            std::optional<std::size_t> got = reader.Read(input_.data(), wanted, goOn);
            if (!got) throw Refusal(StopError());
            if (*got == 0 && entry.followed) break;
            if (*got == 0)
                throw platform::Error("\"" + entry.path + "\" ficou menor depois de entrar no arquivo CAB: restam " +
                                      std::to_string(reader.Offset()) + " dos seus " +
                                      std::to_string(entry.record.size) + " bytes");
            allDone_ += *got;
            if (allDone_ > kCabinetMostFolderBytes)
                throw Refusal(DoesNotFit(entry.path, reader.Offset(), options_.archiveName));
            folder_.Add(input_.data(), *got);
            Report(index, reader.Offset());
        }
        if (!entry.followed) return;
        entry.record.size = reader.Offset();
        entry.record.modifiedSeconds = reader.ModifiedSeconds();
    }

    bool Stopped() const { return options_.stop && options_.stop->load(); }
    platform::Error StopError() const {
        return platform::Error("O arquivo CAB " + options_.archiveName +
                               " não foi gravado: a compactação foi interrompida");
    }

private:
    void Report(std::size_t index, std::uint64_t entryDone) const {
        if (options_.progress) options_.progress(index, entryDone, allDone_);
    }

    FolderBlocks& folder_;
    const CabinetWriteOptions& options_;
    std::vector<unsigned char> input_;
    std::uint64_t allDone_ = 0;
};

std::vector<CabinetFileRecord> Records(const std::vector<CabinetEntry>& entries) {
    std::vector<CabinetFileRecord> records;
    records.reserve(entries.size());
    for (const CabinetEntry& entry : entries) records.push_back(entry.record);
    return records;
}

// Writes the cabinet under the temporary name; it is complete when this returns.
void WriteUnder(const std::string& temporary, std::vector<CabinetEntry>& entries, const CabinetWriteOptions& options) {
    platform::NewFile file(temporary);
    // The records before the data are written last, when every size is known; their room does
    // not depend on the numbers in them.
    const std::vector<unsigned char> room(CabinetHead(Records(entries), 0, 0).size());
    file.Write(room.data(), room.size());
    FolderBlocks folder(file, options.threads);
    EntryReader reader(folder, options);
    for (std::size_t index = 0; index < entries.size(); ++index) reader.Read(entries[index], index);
    folder.Finish();
    // A writer that failed may have let its file go just before the stop was seen.
    if (reader.Stopped()) throw Refusal(reader.StopError());
    const std::vector<unsigned char> head =
        CabinetHead(Records(entries), room.size() + folder.Bytes(), folder.Blocks());
    file.WriteAt(0, head.data(), head.size());
    file.Finish();
}

}  // namespace

void WriteCabinet(const std::string& path, std::vector<CabinetEntry>& entries, const CabinetWriteOptions& options) {
    const std::string temporary = FreeNameBeside(path);
    try {
        WriteUnder(temporary, entries, options);
        try {
            platform::PublishFile(temporary, path);
        } catch (const platform::Error&) {
            platform::RemoveFile(temporary);
            throw;
        }
    } catch (const Refusal&) {
        throw;
    } catch (const platform::Error& error) {
        // The writes' own errors name the file they wrote: the reason alone goes with the archive's name.
        const bool written =
            error.GetOperation() == platform::Operation::Write && (error.Path() == temporary || error.Path() == path);
        const std::string reason = written ? texts::FailureReason(error) : texts::FailureText(error);
        const std::string& name = options.archiveName.empty() ? path : options.archiveName;
        throw platform::Error("Não foi possível gravar o arquivo CAB " + name + ": " + reason);
    }
}

platform::Error DoesNotFit(const std::string& path, std::uint64_t size, const std::string& archiveName) {
    return platform::Error("\"" + path + "\" (" + std::to_string(size) + " bytes) não cabe no arquivo CAB " +
                           archiveName + ": um arquivo CAB guarda no máximo " +
                           std::to_string(kCabinetMostFolderBytes) + " bytes");
}

}  // namespace compression
