#pragma once
// Writes a cabinet of one MSZIP folder: the files' data read in order and deflated on several
// threads into data blocks, each written as soon as it is ready, and the records before the data
// filled in once it is all written, so that a file still being written can be followed. The
// cabinet is made under a temporary name beside its own (created where nothing stands, never
// through a link, readable by the user only) and renamed when complete; a failure or a stop
// leaves neither.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "zip/cabinet_format.h"

namespace platform {
class ReadOnlyFile;
}

namespace compression {

// One file as it was taken for the cabinet.
struct CabinetEntry {
    // A followed file's size and time are those it has when its writer lets it go.
    CabinetFileRecord record;
    std::string path;
    std::shared_ptr<const platform::ReadOnlyFile> held;  // null: opened again by path when read
    // Still being written when taken: read as it grows.
    bool followed = false;
};

struct CabinetWriteOptions {
    int threads = 1;  // deflating; the cabinet is the same byte for byte whatever the count
    // Followed files are read until their writers let them go, unless this turns true first: the
    // writer failed, and no cabinet is made.
    const std::atomic<bool>* stop = nullptr;
    std::string archiveName;  // the cabinet as messages name it
    // As the data is read: the entry being read, its bytes read and all bytes read so far.
    std::function<void(std::size_t entry, std::uint64_t entryDone, std::uint64_t allDone)> progress;
    // On every wait at the end of a followed file for more from its writer.
    std::function<void()> waiting;
};

// Writes the entries, in order, into a cabinet at path, filling in the followed entries' records.
// Throws platform::Error: "Não foi possível gravar o arquivo CAB <archiveName>: <reason>" (a file that
// cannot be read or has become shorter than when taken, a write that failed), DoesNotFit for the
// file that takes the data beyond the format's limit, "O arquivo CAB <archiveName> não foi
// gravado: a compactação foi interrompida" after a stop.
void WriteCabinet(const std::string& path, std::vector<CabinetEntry>& entries, const CabinetWriteOptions& options);

// The refusal of a file that takes the cabinet's data beyond kCabinetMostFolderBytes.
platform::Error DoesNotFit(const std::string& path, std::uint64_t size, const std::string& archiveName);

}  // namespace compression
