#include "platform/appended_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_access.h"
#include "platform/posix/own_object.h"
#include "platform/whole_file.h"

namespace platform {
namespace {

Error AppendError(const std::string& path, int code) { return SystemFailure(Operation::Write, path, code); }

// The file at path, open for appending under an exclusive flock that every appender takes, so that
// one line is written, undone or trimmed at a time. A file that was replaced while this one waited
// (the trimming renames a new file over it) is opened again: a line written to the old one would be
// lost. A FIFO under the name is never waited on (O_NONBLOCK, which a plain file ignores).
// Only a file of the user's own, or of the folder's owner (who could replace it anyway, as a service
// whose settings root runs), is written and locked: one another user planted could be held locked.
posix::Descriptor OpenLocked(const std::string& path, struct stat& info) {
    constexpr std::chrono::seconds kLockBound{10};
    struct stat folder {};
    const std::string folderPath = ExtractFileFolder(path);
    const uid_t folderOwner =
        ::stat(folderPath.empty() ? "." : folderPath.c_str(), &folder) == 0 ? folder.st_uid : ::geteuid();
    for (;;) {
        posix::Descriptor out(::open(path.c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                                     posix::FileMode(FileAccess::OwnerOnly)));
        if (!out.Valid()) throw AppendError(path, errno);
        if (::fstat(out.Get(), &info) != 0) throw AppendError(path, errno);
        if (const auto flaw = posix::WhyNotOwnFile(info, info.st_uid == folderOwner ? folderOwner : ::geteuid()))
            throw flaw->As(Operation::Write, path);
        if (!posix::FlockWithin(out.Get(), LOCK_EX, kLockBound, path))
            throw Error(Operation::Write, path, Problem::HeldTooLong, ErrorKind::WouldBlock,
                        {std::to_string(kLockBound.count()) + " s"});
        if (::fstat(out.Get(), &info) != 0) throw AppendError(path, errno);
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino)
            return out;
    }
}

}  // namespace

void AppendLine(const std::string& path, std::string_view line, std::size_t sizeLimit) {
    CreateFolderPath(ExtractFileFolder(path));
    struct stat info {};
    posix::Descriptor out = OpenLocked(path, info);
    // Written whole or not at all: what a full disk or a file size limit let through is cut off
    // again, so that no half line stays to merge with the next one.
    if (!posix::WriteAll(out.Get(), line.data(), line.size())) {
        const int code = errno;
        ::ftruncate(out.Get(), info.st_size);
        throw AppendError(path, code);
    }
    if (static_cast<std::size_t>(info.st_size) + line.size() > sizeLimit)
        WriteFileReplacing(path, ReadLastLines(path, sizeLimit / 2));
    if (out.Close() != 0) throw AppendError(path, errno);
}

}  // namespace platform
