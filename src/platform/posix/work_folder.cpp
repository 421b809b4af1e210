#include "platform/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".fabrano-run-";

// Deletes what lies inside the folder open at fd, never following a link out of it.
void EmptyFolder(int fd) {
    int listing = ::dup(fd);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        posix::Descriptor inner(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.fd < 0) continue;
        EmptyFolder(inner.fd);
        ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

std::string WithSeparator(std::string folder) {
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

class WorkFolder::Impl {
public:
    explicit Impl(int descriptor) : fd(descriptor) {}
    posix::Descriptor fd;  // held open and locked for the folder's whole life
};

WorkFolder::WorkFolder(const std::string& folder) {
    std::string pattern = WithSeparator(folder) + std::string(kPrefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Error("Não foi possível criar uma pasta de trabalho em " + WithSeparator(folder) + ": " +
                    posix::SystemErrorText(errno));
    int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int saved = errno;
        if (fd >= 0) ::close(fd);
        ::rmdir(pattern.c_str());
        throw Error("Não foi possível reservar a pasta de trabalho " + pattern + ": " + posix::SystemErrorText(saved));
    }
    impl_ = std::make_unique<Impl>(fd);
    path_ = pattern + "/";
}

WorkFolder::~WorkFolder() {
    EmptyFolder(impl_->fd.fd);
    ::rmdir(path_.c_str());
}

int WorkFolder::RemoveAbandoned(const std::string& folder) {
    std::string base = WithSeparator(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
    if (!dir) return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        std::string path = base + name;
        posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0 || info.st_uid != ::geteuid()) continue;
        // A living run holds its folder's lock; getting it means the run has gone.
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;
        EmptyFolder(fd.fd);
        if (::rmdir(path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace platform
