#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_access.h"
#include "platform/read_only_file.h"
#include "platform/whole_file_reading.h"

namespace platform {

using posix::CreateTemporaryBeside;
using posix::Descriptor;
using posix::WriteAll;

namespace {

Error WriteError(const std::string& path, int code) { return SystemFailure(Operation::Write, path, code); }

// What a replacing write gives the new file: the old owner and group when they are kept, and a mode.
struct Identity {
    bool keepOwner = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = posix::FileMode(FileAccess::OwnerOnly);
};

// Failures after which the other way may still work: the folder takes no new file (not writable, or
// read-only with the file mounted writable on its own), or the name cannot be renamed over.
bool OtherWayMayWork(int code) { return code == EACCES || code == EPERM || code == EROFS || code == EBUSY; }

// The atomic way: a temporary file beside target gets the content, the identity and a flush, then
// is renamed over target. False, with errno set and nothing changed, when this way cannot be taken
// (see OtherWayMayWork; also an owner that cannot be given); throws on any other failure. The
// temporary file never outlives a failure.
bool ReplaceThroughTemporary(const std::string& target, std::string_view content, const Identity& identity) {
    std::string temporaryName;
    Descriptor out(CreateTemporaryBeside(target, temporaryName, posix::FileMode(FileAccess::OwnerOnly)));
    if (!out.Valid()) {
        if (OtherWayMayWork(errno)) return false;
        throw WriteError(target, errno);
    }
    int failure = 0;
    bool otherWay = false;
    struct stat made {};
    if (::fstat(out.Get(), &made) != 0) {
        failure = errno;
    } else if (identity.keepOwner && (made.st_uid != identity.owner || made.st_gid != identity.group) &&
               ::fchown(out.Get(), identity.owner, identity.group) != 0) {
        failure = errno;
        otherWay = true;
    } else if (::fchmod(out.Get(), identity.mode) != 0 || !WriteAll(out.Get(), content.data(), content.size()) ||
               ::fsync(out.Get()) != 0) {
        failure = errno;
    }
    if (out.Close() != 0 && failure == 0) failure = errno;
    if (failure == 0) {
        if (::rename(temporaryName.c_str(), target.c_str()) == 0) return true;
        failure = errno;
        otherWay = OtherWayMayWork(failure);
    }
    ::unlink(temporaryName.c_str());
    if (!otherWay) throw WriteError(target, failure);
    errno = failure;
    return false;
}

// The way left when the real file's folder takes no new file: the file itself is rewritten. Room is
// taken first, so that a full disk stops the update before the old content is touched.
void RewriteInPlace(const std::string& real, const std::string& shownName, std::string_view content) {
    Descriptor out(::open(real.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.Valid()) throw WriteError(shownName, errno);
    const auto size = static_cast<off_t>(content.size());
#ifdef FALLOC_FL_KEEP_SIZE
    if (size > 0 && ::fallocate(out.Get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        throw WriteError(shownName, errno);
#endif
    if (!WriteAll(out.Get(), content.data(), content.size()) || ::ftruncate(out.Get(), size) != 0 ||
        ::fsync(out.Get()) != 0)
        throw WriteError(shownName, errno);
}

std::string ResolvedPath(const std::string& path) {
    std::string real;
    if (!posix::RealPathOf(path, real)) throw WriteError(path, errno);
    return real;
}

}  // namespace

// The name a read opens: path, or where the links at it lead while each is the reader's or root's.
// A link of another user's is refused: whoever may write its folder would choose what is read.
std::string FollowTrustedLinks(const std::string& path) {
    std::string name = path;
    for (int step = 0; step < 40; ++step) {
        struct stat info {};
        // What cannot be looked at is for the open to report.
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            throw Error(Operation::Read, path, Problem::OtherUsersLink, ErrorKind::AccessDenied);
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
        if (length < 0) throw SystemFailure(Operation::Read, path, errno);
        target.resize(static_cast<std::size_t>(length));
        const auto slash = name.rfind('/');
        name = target.starts_with('/') || slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
    }
    throw SystemFailure(Operation::Read, path, ELOOP);
}

void WriteFileReplacing(const std::string& path, std::string_view content, FileAccess access) {
    mode_t mode = posix::FileMode(access);
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) throw Error(Operation::Write, path, Problem::IsLink, ErrorKind::AccessDenied);
        mode = posix::ModeHandedOn(existing, mode);
    }
    if (!ReplaceThroughTemporary(path, content, Identity{false, 0, 0, mode})) throw WriteError(path, errno);
}

void UpdateFileKeepingIdentity(const std::string& path, std::string_view content, FileAccess newFileAccess) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) throw WriteError(path, errno);
        if (!ReplaceThroughTemporary(path, content, Identity{false, 0, 0, posix::FileMode(newFileAccess)}))
            throw WriteError(path, errno);
        return;
    }
    std::string real = path;
    if (S_ISLNK(info.st_mode)) {
        real = ResolvedPath(path);
        if (::stat(real.c_str(), &info) != 0) throw WriteError(path, errno);
    }
    if (!S_ISREG(info.st_mode))
        throw Error(Operation::Write, path, Problem::NotPlainFile,
                    S_ISDIR(info.st_mode) ? ErrorKind::Exists : ErrorKind::Other);
    if (ReplaceThroughTemporary(real, content, Identity{true, info.st_uid, info.st_gid, info.st_mode & 07777})) return;
    RewriteInPlace(real, path, content);
}

}  // namespace platform
