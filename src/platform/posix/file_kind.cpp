#include "platform/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/descriptor.h"

namespace platform {
namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::PlainFile;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

// A folder opened for reading may still refuse a look at the names it lists (no search
// permission); looking up "." in it takes that permission and cannot meet a link.
bool Searchable(int folder) {
    struct stat itself {};
    return ::fstatat(folder, ".", &itself, 0) == 0;
}

}  // namespace

FileKindInfo FileKindAt(const std::string& path) {
    FileKindInfo found;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            found.kind = FileKind::Other;
            found.readError = SystemErrorText(errno);
        }
        return found;
    }
    // Only plain files and folders are opened: opening a device may act on it. Not following a
    // link and not waiting, in case the name was given to a link or a pipe since lstat.
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0);
        posix::Descriptor opened(::open(path.c_str(), flags));
        if (!opened.Valid() && errno == ELOOP) {
            info.st_mode = S_IFLNK | (info.st_mode & 07777);
        } else if (!opened.Valid()) {
            found.readError = SystemErrorText(errno);
        } else if (::fstat(opened.Get(), &info) != 0) {
            found.readError = SystemErrorText(errno);
        } else if (S_ISDIR(info.st_mode) && !Searchable(opened.Get())) {
            found.readError = SystemErrorText(errno);
        } else {
            found.readable = true;
        }
    }
    found.kind = KindOf(info.st_mode);
    if (found.kind != FileKind::PlainFile && found.kind != FileKind::Folder) found.readable = false;
    found.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    found.size = static_cast<std::uint64_t>(info.st_size);
    found.modifiedSeconds = static_cast<std::int64_t>(info.st_mtime);
    return found;
}

}  // namespace platform
