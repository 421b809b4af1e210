#include "platform/scratch_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/read_only_file.h"
#include "platform/scope_exit.h"

namespace platform {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// Copies in to out up to where in ends; false with errno set when writing fails.
bool CopyContents(const ReadOnlyFile& in, int out) {
    // Small files are the common case: no megabyte buffer for a few bytes.
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(in.Size() + 1, kChunkBytes));
    auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    for (std::uint64_t offset = 0;;) {
        std::size_t got = in.ReadAt(offset, buffer.get(), chunk);
        if (got > 0 && !posix::WriteAll(out, buffer.get(), got)) return false;
        offset += got;
        if (got < chunk) return true;
    }
}

Error WriteError(const std::string& target, int code) {
    return Error("Não foi possível gravar " + target + ": " + posix::SystemErrorText(code));
}

}  // namespace

void CopyScratchFile(const std::string& source, const std::string& target) {
    std::unique_ptr<ReadOnlyFile> in = ReadOnlyFile::Open(source);
    posix::Descriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Valid()) throw Error("Não foi possível criar " + target + ": " + posix::SystemErrorText(errno));
    bool done = false;
    // A half-made copy goes on every way out but success.
    ScopeExit removePartial([&] {
        if (!done) ::unlink(target.c_str());
    });
    const timespec times[2] = {{0, UTIME_OMIT}, {in->ModifiedSeconds(), in->ModifiedNanoseconds()}};
    if (!CopyContents(*in, out.Get()) || ::futimens(out.Get(), times) != 0) throw WriteError(target, errno);
    if (out.Close() != 0) throw WriteError(target, errno);
    done = true;
}

}  // namespace platform
