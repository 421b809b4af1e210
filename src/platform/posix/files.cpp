/*
 * Carries out the file and folder routines with POSIX calls. Queries report failure as false or
 * zero, while free space, unique folders, copying, publishing and flushing throw platform::Error
 * with the system's reason. Folders are made mode 0700. CopyToNewFile and PublishFile sync a
 * file's contents before it counts as done, and PublishFile also syncs the folder after the
 * rename, so the target is replaced whole.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_access.h"
#include "platform/process_info.h"
#include "platform/scratch_copy.h"
#include "platform/wildcard.h"

namespace platform {
namespace {

using posix::Descriptor;
using posix::WriteAll;

// Read-only means the owner has no write bit. A dot name such as ".cache" is hidden, but "." (too
// short) and ".." are not.
std::uint32_t AttributesOf(const std::string& name, const struct stat& info) {
    std::uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= kAttributeFolder;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
    if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kAttributeHidden;
    return attributes;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a file counts as a file and a dangling link counts as
    // nothing.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link counts even when its target is gone.
    return ::lstat(path.c_str(), &info) == 0;
}

std::uint64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::uint64_t FreeSpace(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) throw SystemFailure(Operation::ReadFreeSpace, folder, errno);
    // Counts the blocks free to an unprivileged user times the fragment size; 1000 blocks of 4096
    // bytes give 4096000.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

void CreateFolderPath(const std::string& path) {
    // Makes each prefix that ends before a "/", then the whole path, and ignores failures, so
    // existing folders do no harm. For "a/b/c" it tries "a", "a/b" and "a/b/c"; starting at 1
    // skips the root of "/x".
    for (std::size_t pos = 1; pos <= path.size(); ++pos)
        if (pos == path.size() || path[pos] == '/') ::mkdir(path.substr(0, pos).c_str(), 0700);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveOwnFile(const std::string& path) {
    struct stat info {};
    // Only a plain file owned by the effective user is removed, and a link is never followed.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           ::unlink(path.c_str()) == 0;
}

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::string CreateUniqueFolder(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place and makes the folder 0700; on failure the error names
    // the folder part of the prefix.
    if (!::mkdtemp(pattern.data()))
        throw SystemFailure(Operation::CreateFolderIn, prefix.substr(0, prefix.find_last_of('/') + 1), errno);
    return pattern;
}

std::vector<FolderEntry> ListFolder(const std::string& folder, std::string_view mask) {
    std::vector<FolderEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return entries;
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    while (dirent* item = ::readdir(dir.get())) {
        std::string name = item->d_name;
        if (name == "." || name == ".." || !MatchesMask(name, mask)) continue;
        struct stat link {
        }, info{};
        // A name gone since it was read is passed over; one that cannot be looked at stays listed.
        if (::lstat((prefix + name).c_str(), &link) != 0) {
            // info is still empty here, so only the hidden bit, which comes from the name alone,
            // is kept; the size is 0.
            if (errno != ENOENT)
                entries.push_back({name, AttributesOf(name, info) & kAttributeHidden, 0, false, false});
            continue;
        }
        // A link shows what it points at (itself when that is gone), and that it is a link.
        if (!S_ISLNK(link.st_mode) || ::stat((prefix + name).c_str(), &info) != 0) info = link;
        std::uint32_t attributes = AttributesOf(name, info) | (S_ISLNK(link.st_mode) ? kAttributeLink : 0);
        entries.push_back({name, attributes, static_cast<std::uint64_t>(info.st_size), link.st_uid == ::geteuid()});
    }
    SortByName(entries);
    return entries;
}

void CopyToNewFile(const std::string& source, const std::string& target) {
    CopyScratchFile(source, target);
    Descriptor copy(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // The copy is reopened to sync it to disk; a copy that cannot be synced is removed, so no
    // partial file stays.
    if (copy.Valid() && ::fsync(copy.Get()) == 0) return;
    int failure = errno;
    ::unlink(target.c_str());
    throw SystemFailure(Operation::Write, target, failure);
}

void PublishFile(const std::string& finished, const std::string& target) {
    auto failed = [&target](int code) { return SystemFailure(Operation::Write, target, code); };
    struct stat replaced {};
    mode_t mode = 0600;
    if (::lstat(target.c_str(), &replaced) == 0) {
        // A folder under the target name is refused with its own error rather than a failed
        // rename.
        if (S_ISDIR(replaced.st_mode))
            throw Error(Operation::Write, target, Problem::FolderInTheWay, ErrorKind::Exists);
        mode = posix::ModeHandedOn(replaced, mode);
    }
    {
        Descriptor file(::open(finished.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // Synced before the rename, so the name never points at contents that are not yet on disk.
        if (!file.Valid() || ::fsync(file.Get()) != 0 || ::fchmod(file.Get(), mode) != 0) throw failed(errno);
    }
    if (::rename(finished.c_str(), target.c_str()) != 0) throw failed(errno);
    // The new name itself must survive a power loss that comes right after it.
    std::string folder = target.substr(0, target.find_last_of('/') + 1);
    Descriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder sync is not reported, since the rename has already taken effect.
    if (directory.Valid()) ::fsync(directory.Get());
}

void FlushAndForgetCache(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // fsync comes first because the advice does not drop pages that are still dirty; the advice's
    // own result is ignored.
    if (!file.Valid() || ::fsync(file.Get()) != 0) throw SystemFailure(Operation::WriteToDisk, path, errno);
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED);
}

// Masks the group and other bits from every later creation in this process, so a requested 0644
// becomes 0600.
void MakeNewFilesPrivate() { ::umask(077); }

std::string ProgramFolder() {
    const std::string path = CurrentProgramPath();
    // An unknown program path gives the current folder.
    if (path.empty()) return "./";
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace platform
