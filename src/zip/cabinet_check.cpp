#include "zip/cabinet_check.h"

#include <mspack.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/read_only_file.h"

namespace compression {
namespace {

constexpr std::uint64_t kBlockBytes = 32768;  // what one data block holds uncompressed
constexpr int kInputBufferBytes = 65536;

// libmspack does all its reading and writing through a table of functions. Here the cabinet is
// read through platform::ReadOnlyFile, and what it extracts is only counted.
struct CheckSystem {
    mspack_system functions;  // first, so that libmspack's pointer is this object's
    std::uint64_t written = 0;
    std::string readFailure;  // why the last read failed, when the system said so
};

struct Handle {
    CheckSystem* system;
    std::unique_ptr<platform::ReadOnlyFile> file;  // none for the extracted data
    std::uint64_t position = 0;
};

Handle* HandleOf(mspack_file* file) { return reinterpret_cast<Handle*>(file); }

mspack_file* Open(mspack_system* self, const char* filename, int mode) {
    auto* system = reinterpret_cast<CheckSystem*>(self);
    auto handle = std::make_unique<Handle>(Handle{system, nullptr});
    if (mode == MSPACK_SYS_OPEN_READ) {
        try {
            handle->file = platform::ReadOnlyFile::Open(filename);
        } catch (const std::exception& failure) {
            system->readFailure = failure.what();
            return nullptr;
        }
    } else if (mode != MSPACK_SYS_OPEN_WRITE) {
        return nullptr;
    }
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
        handle->system->readFailure = failure.what();
        return -1;
    }
}

int Write(mspack_file* file, void*, int bytes) {
    HandleOf(file)->system->written += static_cast<std::uint64_t>(bytes);
    return bytes;
}

int Seek(mspack_file* file, off_t offset, int mode) {
    Handle* handle = HandleOf(file);
    if (!handle->file) return -1;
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
void Copy(void* source, void* target, std::size_t bytes) { std::memmove(target, source, bytes); }

std::string Reason(int code, const CheckSystem& system) {
    switch (code) {
        case MSPACK_ERR_OPEN:
        case MSPACK_ERR_READ:
            return system.readFailure.empty() ? "os dados terminam antes do fim" : system.readFailure;
        case MSPACK_ERR_SEEK: return "uma posição fora do arquivo";
        case MSPACK_ERR_NOMEMORY: return "falta de memória";
        case MSPACK_ERR_SIGNATURE: return "não é um arquivo CAB";
        case MSPACK_ERR_DATAFORMAT: return "formato inválido";
        case MSPACK_ERR_CHECKSUM: return "a soma de verificação de um bloco de dados não confere";
        case MSPACK_ERR_DECRUNCH: return "dados comprimidos inválidos";
        default: return "erro " + std::to_string(code) + " da leitura";
    }
}

using Decompressor = std::unique_ptr<mscab_decompressor, void (*)(mscab_decompressor*)>;

// Appends the folder's files in the order of their data; says what is wrong when they do not fill
// the folder's data end to end or its blocks do not match that data, and nothing when all is well.
std::string AppendInDataOrder(const mscabd_cabinet& cabinet, const mscabd_folder* folder,
                              std::vector<mscabd_file*>& files) {
    std::size_t first = files.size();
    for (mscabd_file* file = cabinet.files; file; file = file->next)
        if (file->folder == folder) files.push_back(file);
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end(),
              [](const mscabd_file* a, const mscabd_file* b) { return a->offset < b->offset; });
    std::uint64_t end = 0;
    for (std::size_t i = first; i < files.size(); ++i) {
        if (files[i]->offset != end)
            return "a entrada \"" + std::string(files[i]->filename) + "\" começa no byte " +
                   std::to_string(files[i]->offset) + " dos dados, não no " + std::to_string(end);
        end += files[i]->length;
    }
    std::uint64_t blocks = (end + kBlockBytes - 1) / kBlockBytes;
    if (folder->num_blocks != blocks)
        return "uma pasta tem " + std::to_string(folder->num_blocks) + " blocos de dados para " + std::to_string(end) +
               " bytes, que pedem " + std::to_string(blocks);
    return "";
}

}  // namespace

void CheckCabinet(const std::string& path, const RequiredEntry& backup) {
    auto damaged = [&path](const std::string& what) { return DamagedArchive(path, what); };
    bool backupFound = false;
    std::uint64_t size = platform::ReadOnlyFile::Open(path)->Size();
    CheckSystem system{{Open, Close, Read, Write, Seek, Tell, Message, Allocate, Free, Copy, nullptr}, 0, {}};
    Decompressor reader(mspack_create_cab_decompressor(&system.functions), mspack_destroy_cab_decompressor);
    if (!reader)
        throw platform::Error("O arquivo compactado " + path + " não pôde ser lido de volta: falta de memória");
    reader->set_param(reader.get(), MSCABD_PARAM_DECOMPBUF, kInputBufferBytes);
    mscabd_cabinet* cabinet = reader->open(reader.get(), path.c_str());
    if (!cabinet) throw damaged(Reason(reader->last_error(reader.get()), system));
    std::unique_ptr<mscabd_cabinet, std::function<void(mscabd_cabinet*)>> opened(
        cabinet, [&reader](mscabd_cabinet* c) { reader->close(reader.get(), c); });

    if (cabinet->length != size)
        throw damaged("tem " + std::to_string(size) + " bytes, e o cabeçalho diz " + std::to_string(cabinet->length));
    if (cabinet->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB))
        throw damaged("faz parte de um conjunto de arquivos CAB");
    if (!cabinet->files) throw damaged("não guarda nenhum arquivo");
    std::vector<mscabd_file*> files;
    for (const mscabd_folder* folder = cabinet->folders; folder; folder = folder->next) {
        std::string problem = AppendInDataOrder(*cabinet, folder, files);
        if (!problem.empty()) throw damaged(problem);
    }

    for (mscabd_file* file : files) {
        system.written = 0;
        system.readFailure.clear();
        // The reader reads blocks ahead of the entry it extracts: a bad block is not told by entry.
        int code = reader->extract(reader.get(), file, file->filename);
        if (code != MSPACK_ERR_OK) throw damaged(Reason(code, system));
        if (system.written != file->length)
            throw damaged("a entrada \"" + std::string(file->filename) + "\" tem " + std::to_string(system.written) +
                          " bytes em vez de " + std::to_string(file->length));
        if (IsRequiredEntry(file->filename, backup) && system.written == backup.size) backupFound = true;
    }
    if (!backupFound) throw damaged(MissingEntry(backup));
}

}  // namespace compression
