#include "platform/scratch_copy.h"

#include <algorithm>
#include <memory>

#include "platform/new_file.h"
#include "platform/read_only_file.h"

namespace platform {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

}  // namespace

// Plain reads and writes through the openings the checks were made on: a copy the system made by
// name would open the source again, and whatever had taken the name by then.
void CopyScratchFile(const std::string& source, const std::string& target) {
    std::unique_ptr<ReadOnlyFile> in = ReadOnlyFile::Open(source);
    NewFile out(target);  // a half-made copy goes on every way out but success
    // Small files are the common case: no megabyte buffer for a few bytes.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(in->Size() + 1, kChunkBytes));
    auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    for (std::uint64_t offset = 0;;) {
        const std::size_t got = in->ReadAt(offset, buffer.get(), chunk);
        if (got > 0) out.Write(buffer.get(), got);
        offset += got;
        if (got < chunk) break;
    }
    out.SetModifiedTime(in->ModifiedSeconds(), in->ModifiedNanoseconds());
    out.Finish();
}

}  // namespace platform
