#include "platform/scratch_copy.h"

#include <algorithm>
#include <memory>

#include "platform/new_file.h"
#include "platform/read_only_file.h"

namespace platform {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// Copies in to out up to where in ends.
void CopyContents(const ReadOnlyFile& in, NewFile& out) {
    // Small files are the common case: no megabyte buffer for a few bytes.
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(in.Size() + 1, kChunkBytes));
    auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    for (std::uint64_t offset = 0;;) {
        std::size_t got = in.ReadAt(offset, buffer.get(), chunk);
        if (got > 0) out.Write(buffer.get(), got);
        offset += got;
        if (got < chunk) return;
    }
}

}  // namespace

void CopyScratchFile(const std::string& source, const std::string& target) {
    std::unique_ptr<ReadOnlyFile> in = ReadOnlyFile::Open(source);
    NewFile out(target);  // a half-made copy goes on every way out but success
    CopyContents(*in, out);
    out.SetModifiedTime(in->ModifiedSeconds(), in->ModifiedNanoseconds());
    out.Finish();
}

}  // namespace platform
