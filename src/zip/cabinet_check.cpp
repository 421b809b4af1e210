#include "zip/cabinet_check.h"

#include <algorithm>
#include <vector>

#include "platform/read_only_file.h"
#include "zip/cabinet_reader.h"

namespace compression {
namespace {

constexpr std::uint64_t kBlockBytes = 32768;  // what one data block holds uncompressed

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
    CabinetReader reader(path, DamagedArchive);
    const mscabd_cabinet& cabinet = reader.Cabinet();

    if (cabinet.length != size)
        throw damaged("tem " + std::to_string(size) + " bytes, e o cabeçalho diz " + std::to_string(cabinet.length));
    if (cabinet.flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)) throw damaged("faz parte de um conjunto de arquivos CAB");
    if (!cabinet.files) throw damaged("não guarda nenhum arquivo");
    std::vector<mscabd_file*> files;
    for (const mscabd_folder* folder = cabinet.folders; folder; folder = folder->next) {
        std::string problem = AppendInDataOrder(cabinet, folder, files);
        if (!problem.empty()) throw damaged(problem);
    }

    for (mscabd_file* file : files) {
        // The reader reads blocks ahead of the entry it extracts: a bad block is not told by entry.
        std::uint64_t written = reader.Extract(file, [](const void*, std::size_t) {});
        if (written != file->length)
            throw damaged("a entrada \"" + std::string(file->filename) + "\" tem " + std::to_string(written) +
                          " bytes em vez de " + std::to_string(file->length));
        if (IsRequiredEntry(file->filename, backup) && written == backup.size) backupFound = true;
    }
    if (!backupFound) throw damaged(MissingEntry(backup));
}

}  // namespace compression
