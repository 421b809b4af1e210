#include "platform/scratch_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/error.h"
#include "platform/new_file.h"
#include "platform/posix/descriptor.h"
#include "platform/read_only_file.h"

namespace platform {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
// Asked of the kernel at once: large, so that a file system that shares blocks does it in one step.
constexpr std::size_t kRangeBytes = std::size_t{1} << 30;

Error WriteError(const std::string& path, int code) { return SystemFailure(Operation::Write, path, code); }

// Whether file is the one in holds, unchanged since it was opened: same size and modification time.
bool AsOpened(int file, const ReadOnlyFile& in) {
    struct stat info {};
    return ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) == in.Size() && info.st_mtim.tv_sec == in.ModifiedSeconds() &&
           info.st_mtim.tv_nsec == in.ModifiedNanoseconds();
}

// The source opened once more, as ReadOnlyFile opens it, for the kernel to read from; empty when
// it has changed since in opened it, and the copy reads through in.
posix::Descriptor SourceForKernelCopy(const std::string& source, const ReadOnlyFile& in) {
    posix::Descriptor file(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid() || !AsOpened(file.Get(), in)) return {};
    return file;
}

// The new file opened once more for writing: the kernel's copy needs its descriptor, which NewFile
// keeps to itself. The folder is private to the user, so the name still holds the file just made.
posix::Descriptor TargetForCopy(const std::string& target) {
    posix::Descriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0) throw WriteError(target, errno);
    if (!S_ISREG(info.st_mode) || info.st_size != 0) throw WriteError(target, EEXIST);
    return file;
}

// Lets the kernel copy from until it ends or the kernel declines (another file system, a system
// without the call, any failure); the bytes copied. The plain copy then carries on from there and
// tells a real failure apart with its own read or write.
std::uint64_t KernelCopy(int from, int to) {
    loff_t offset = 0;
    while (::copy_file_range(from, &offset, to, nullptr, kRangeBytes, 0) > 0) {
    }
    return static_cast<std::uint64_t>(offset);
}

// Copies in to to from offset up to where in ends, by plain reads and writes.
void PlainCopy(const ReadOnlyFile& in, std::uint64_t offset, int to, const std::string& target) {
    // Small files are the common case: no megabyte buffer for a few bytes.
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(in.Size() + 1, kChunkBytes));
    auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    for (;;) {
        std::size_t got = in.ReadAt(offset, buffer.get(), chunk);
        if (got > 0 && !posix::WriteAll(to, buffer.get(), got)) throw WriteError(target, errno);
        offset += got;
        if (got < chunk) return;
    }
}

}  // namespace

void CopyScratchFile(const std::string& source, const std::string& target) {
    std::unique_ptr<ReadOnlyFile> in = ReadOnlyFile::Open(source);
    NewFile out(target);  // a half-made copy goes on every way out but success
    posix::Descriptor to = TargetForCopy(target);
    std::uint64_t copied = 0;
    if (posix::Descriptor from = SourceForKernelCopy(source, *in); from.Valid()) {
        copied = KernelCopy(from.Get(), to.Get());
        // The kernel hands the source's pages on rather than the bytes it read: a source cut back
        // or rewritten meanwhile can leave bytes it never had there. Such a copy starts over.
        if (!AsOpened(from.Get(), *in)) {
            if (::ftruncate(to.Get(), 0) != 0 || ::lseek(to.Get(), 0, SEEK_SET) != 0) throw WriteError(target, errno);
            copied = 0;
        }
    }
    PlainCopy(*in, copied, to.Get(), target);
    if (to.Close() != 0) throw WriteError(target, errno);
    out.SetModifiedTime(in->ModifiedSeconds(), in->ModifiedNanoseconds());
    out.Finish();
}

}  // namespace platform
