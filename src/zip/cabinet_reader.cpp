/*
 * Reads a cabinet through libmspack's CAB decompressor by giving it a table of callbacks, so that
 * every read goes through platform::ReadOnlyFile and every write lands in the sink of the current
 * extraction. The constructor builds that table, opens the cabinet and turns libmspack's last
 * error into the reason given to failed(path, reason). Extract points the shared System at a sink,
 * clears its count and failure, extracts one file, then detaches the sink. All handles share one
 * System, so it holds one sink, count and failure at a time.
 */
#include "zip/cabinet_reader.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/error.h"
#include "platform/read_only_file.h"
#include "texts/failure_text.h"

namespace compression {

// libmspack does all its reading and writing through a table of functions. Here the cabinet is
// read through platform::ReadOnlyFile, and what it extracts goes to the sink of the extraction
// under way: libmspack never opens a file of its own, and the name it asks to write is not used.
struct CabinetReader::System {
    mspack_system functions;  // first, so that libmspack's pointer is this object's
    const Sink* sink = nullptr;
    // Bytes the sink has accepted during the current Extract; reset at its start.
    std::uint64_t written = 0;
    std::string failure;  // why the last read or write failed, when the system said so
};

namespace {

using System = CabinetReader::System;

// Given to libmspack as its decompression buffer size (MSCABD_PARAM_DECOMPBUF).
constexpr int kInputBufferBytes = 65536;

// What libmspack holds as an mspack_file. A null file marks a write handle, which is how Read,
// Write and Seek tell the two kinds apart.
struct Handle {
    System* system;
    std::unique_ptr<platform::ReadOnlyFile> file;  // none for the extracted data
    // Next offset to read, moved by Read and set by Seek; Write never moves it.
    std::uint64_t position = 0;
};

Handle* HandleOf(mspack_file* file) { return reinterpret_cast<Handle*>(file); }

// Read mode opens the named file; write mode gives a handle with no file and ignores the name; any
// other mode gets null. A failed open keeps its reason for the MSPACK_ERR_OPEN case of Reason.
mspack_file* Open(mspack_system* self, const char* filename, int mode) {
    auto* system = reinterpret_cast<System*>(self);
    auto handle = std::make_unique<Handle>(Handle{system, nullptr});
    if (mode == MSPACK_SYS_OPEN_READ) {
        try {
            handle->file = platform::ReadOnlyFile::Open(filename);
        } catch (const std::exception& failure) {
            system->failure = texts::FailureText(failure);
            return nullptr;
        }
    } else if (mode != MSPACK_SYS_OPEN_WRITE) {
        return nullptr;
    }
    // Ownership passes to libmspack here and ends when it calls Close.
    return reinterpret_cast<mspack_file*>(handle.release());
}

void Close(mspack_file* file) { delete HandleOf(file); }

int Read(mspack_file* file, void* buffer, int bytes) {
    Handle* handle = HandleOf(file);
    if (!handle->file || bytes < 0) return -1;
    try {
        std::size_t got = handle->file->ReadAt(handle->position, buffer, static_cast<std::size_t>(bytes));
        handle->position += got;
        return static_cast<int>(got);
    } catch (const std::exception& failure) {
        handle->system->failure = texts::FailureText(failure);
        return -1;
    }
}

int Write(mspack_file* file, void* buffer, int bytes) {
    System* system = HandleOf(file)->system;
    // Only a write handle with a sink attached accepts data; a read handle or a write outside
    // Extract gets -1.
    if (HandleOf(file)->file || !system->sink || bytes < 0) return -1;
    try {
        (*system->sink)(buffer, static_cast<std::size_t>(bytes));
    } catch (const std::exception& failure) {
        system->failure = texts::FailureText(failure);
        return -1;
    }
    // Counted only once the sink has taken the bytes.
    system->written += static_cast<std::uint64_t>(bytes);
    return bytes;
}

int Seek(mspack_file* file, off_t offset, int mode) {
    Handle* handle = HandleOf(file);
    if (!handle->file) return -1;
    // Any mode other than start or current counts from the end, the file's size. Example: at
    // position 100, SEEK_CUR with offset -30 gives 70; offset -130 is refused.
    off_t base = mode == MSPACK_SYS_SEEK_START ? 0
                 : mode == MSPACK_SYS_SEEK_CUR ? static_cast<off_t>(handle->position)
                                               : static_cast<off_t>(handle->file->Size());
    if (base + offset < 0) return -1;
    handle->position = static_cast<std::uint64_t>(base + offset);
    return 0;
}

off_t Tell(mspack_file* file) { return static_cast<off_t>(HandleOf(file)->position); }

// What libmspack would print goes unsaid: its error codes tell the failure.
void Message(mspack_file*, const char*, ...) {}

void* Allocate(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }
void Free(void* pointer) { std::free(pointer); }
// libmspack passes the source first, memmove takes the target first; memmove also copes with
// overlapping ranges.
void Copy(void* source, void* target, std::size_t bytes) { std::memmove(target, source, bytes); }

std::string Reason(int code, const System& system) {
    switch (code) {
        case MSPACK_ERR_OPEN:
        // An empty failure means no callback reported one, so the data simply ran short; otherwise
        // the callback's own reason is given.
        case MSPACK_ERR_READ: return system.failure.empty() ? "os dados terminam antes do fim" : system.failure;
        case MSPACK_ERR_WRITE: return system.failure.empty() ? "a gravação falhou" : system.failure;
        case MSPACK_ERR_SEEK: return "uma posição fora do arquivo";
        case MSPACK_ERR_NOMEMORY: return "falta de memória";
        case MSPACK_ERR_SIGNATURE: return "não é um arquivo CAB";
        case MSPACK_ERR_DATAFORMAT: return "formato inválido";
        case MSPACK_ERR_CHECKSUM: return "a soma de verificação de um bloco de dados não confere";
        case MSPACK_ERR_DECRUNCH: return "dados comprimidos inválidos";
        default: return "erro " + std::to_string(code) + " da leitura";
    }
}

}  // namespace

CabinetReader::CabinetReader(const std::string& path, ArchiveFailure failed)
    : path_(path),
      failed_(failed),
      system_(
          new System{{Open, Close, Read, Write, Seek, Tell, Message, Allocate, Free, Copy, nullptr}, nullptr, 0, {}}) {
    // The decompressor keeps this table's address; the destructor body destroys the decompressor
    // before system_ is freed.
    reader_ = mspack_create_cab_decompressor(&system_->functions);
    if (!reader_) throw failed(path, "falta de memória");
    reader_->set_param(reader_, MSCABD_PARAM_DECOMPBUF, kInputBufferBytes);
    cabinet_ = reader_->open(reader_, path.c_str());
    if (!cabinet_) {
        // Taken before the decompressor is destroyed, since last_error reads from it.
        std::string reason = Reason(reader_->last_error(reader_), *system_);
        mspack_destroy_cab_decompressor(reader_);
        throw failed(path, reason);
    }
}

CabinetReader::~CabinetReader() {
    reader_->close(reader_, cabinet_);
    mspack_destroy_cab_decompressor(reader_);
}

// The file name is passed only because extract asks for one; Open ignores it in write mode.
std::uint64_t CabinetReader::Extract(mscabd_file* file, const Sink& sink) {
    system_->sink = &sink;
    system_->written = 0;
    system_->failure.clear();
    int code = reader_->extract(reader_, file, file->filename);
    // Detached so a write outside an extraction fails instead of reaching a sink that may be gone.
    system_->sink = nullptr;
    if (code != MSPACK_ERR_OK) throw failed_(path_, Reason(code, *system_));
    return system_->written;
}

}  // namespace compression
