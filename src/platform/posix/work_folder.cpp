#include "platform/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/posix/descriptor.h"

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".fabrano-run-";
// A work folder is made under this name and takes kPrefix only once its lock is held, so that the
// clean-up of another run never finds it unlocked and takes it for a dead run's.
constexpr std::string_view kUnlockedPrefix = ".fabrano-new-";
// Inside each work folder: the file its run holds locked while it lives. A regular file opened for
// writing, since network file systems lock nothing else exclusively.
constexpr const char* kLockName = ".lock";

// Deletes what lies inside the folder open at fd, never following a link out of it.
void EmptyFolder(int fd) {
    posix::Descriptor listing(::dup(fd));
    if (!listing.Valid()) return;
    DIR* dir = ::fdopendir(listing.Get());
    if (!dir) return;
    listing.Release();  // the listing owns it now
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        posix::Descriptor inner(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.Valid()) continue;
        EmptyFolder(inner.Get());
        ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

std::string WithSeparator(std::string folder) {
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// The folder open at fd is the user's alone.
bool IsPrivateFolder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A path that reaches the folder through the descriptor this process holds, so that renaming the
// folder, or putting a link in its place, changes nothing for whoever uses the path (this program
// and the programs it starts, which run as the same user). The plain path where that is not there.
std::string PathThroughDescriptor(int fd, const std::string& plain) {
    std::string through = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    struct stat held {};
    struct stat reached {};
    if (::fstat(fd, &held) == 0 && ::stat(through.c_str(), &reached) == 0 && held.st_dev == reached.st_dev &&
        held.st_ino == reached.st_ino)
        return through + "/";
    return plain;
}

// A link along the path that another user planted in a folder everyone may write to (like /tmp):
// the kernel's own rule for following such links, kept whatever the system's setting, so that no
// other user chooses where the run writes.
std::string LinkPlantedByOthers(const std::string& folder) {
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string step = folder.substr(0, end);
        struct stat link {};
        struct stat parent {};
        const std::size_t cut = step.find_last_of('/');
        const std::string parentPath = cut == std::string::npos ? "." : cut == 0 ? "/" : step.substr(0, cut);
        if (!step.empty() && ::lstat(step.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
            ::stat(parentPath.c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) && (parent.st_mode & S_IWOTH) &&
            link.st_uid != ::geteuid() && link.st_uid != parent.st_uid)
            return step;
        if (end == std::string::npos) return "";
    }
}

}  // namespace

class WorkFolder::Impl {
public:
    Impl(posix::Descriptor folderFd, posix::Descriptor lockFd) : folder(std::move(folderFd)), lock(std::move(lockFd)) {}
    posix::Descriptor folder;
    posix::Descriptor lock;  // held open and locked for the folder's whole life
};

WorkFolder::WorkFolder(const std::string& folder) {
    if (const auto planted = LinkPlantedByOthers(folder); !planted.empty())
        throw Error(Operation::ReserveWorkFolderIn, folder, Problem::PlantedLink, ErrorKind::AccessDenied, {planted});
    const std::string base = WithSeparator(folder);
    name_ = CreateUniqueFolder(base + std::string(kUnlockedPrefix));
    posix::Descriptor fd(::open(name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int failure = !fd.Valid() ? errno : IsPrivateFolder(fd.Get()) ? 0 : EPERM;
    posix::Descriptor lock(
        failure ? -1 : ::openat(fd.Get(), kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!failure && (!lock.Valid() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)) failure = errno;
    if (!failure) {
        const std::string locked = base + std::string(kPrefix) + name_.substr(base.size() + kUnlockedPrefix.size());
        if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, locked.c_str(), RENAME_NOREPLACE) == 0)
            name_ = locked;
        else
            failure = errno;
    }
    if (failure) {
        if (fd.Valid() && IsPrivateFolder(fd.Get())) EmptyFolder(fd.Get());
        ::rmdir(name_.c_str());
        throw SystemFailure(Operation::ReserveWorkFolder, name_, failure);
    }
    path_ = PathThroughDescriptor(fd.Get(), name_ + "/");
    impl_ = std::make_unique<Impl>(std::move(fd), std::move(lock));
}

WorkFolder::~WorkFolder() {
    EmptyFolder(impl_->folder.Get());
    ::rmdir(name_.c_str());
}

void WorkFolder::RemoveAbandoned(const std::string& folder) {
    if (!LinkPlantedByOthers(folder).empty()) return;
    std::string base = WithSeparator(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
    if (!dir) return;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        std::string path = base + name;
        posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Valid() || !IsPrivateFolder(fd.Get())) continue;
        // A living run holds its lock; getting it means the run has gone. A folder without a lock
        // file is one whose run died as it was being made.
        posix::Descriptor lock(::openat(fd.Get(), kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!lock.Valid() ? errno != ENOENT : ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        EmptyFolder(fd.Get());
        ::rmdir(path.c_str());
    }
}

}  // namespace platform
