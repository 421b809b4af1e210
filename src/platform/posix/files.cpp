#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/text_compare.h"
#include "platform/wildcard.h"

namespace platform {
namespace {

using posix::CreateTemporaryBeside;
using posix::Descriptor;
using posix::SystemErrorText;
using posix::WriteAll;

// Moves a finished temporary file to its final name unless that name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // File systems without that rename (some network mounts): a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    if (PathExists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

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
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::string CreateUniqueFolder(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) throw Error("Cannot create a folder " + pattern + ": " + SystemErrorText(errno));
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
        struct stat link {}, info {};
        if (::lstat((prefix + name).c_str(), &link) != 0) continue;
        // A link shows what it points at (itself when that is gone), and that it is a link.
        if (!S_ISLNK(link.st_mode) || ::stat((prefix + name).c_str(), &info) != 0) info = link;
        std::uint32_t attributes = AttributesOf(name, info) | (S_ISLNK(link.st_mode) ? kAttributeLink : 0);
        entries.push_back({name, attributes, static_cast<std::uint64_t>(info.st_size)});
    }
    // NTFS order: letters compared without case, so differently written stamps still sort by age.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (LessIgnoringCase(a.name, b.name)) return true;
        return !LessIgnoringCase(b.name, a.name) && a.name < b.name;
    });
    return entries;
}

namespace {

// Copies what is left to read of in into out and flushes it; the error's code in errno on failure.
bool CopyContents(int in, int out) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) return false;
    }
    return ::fsync(out) == 0;
}

}  // namespace

bool CopyFileNoOverwrite(const std::string& source, const std::string& target) {
    if (PathExists(target)) return false;
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return false;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || S_ISDIR(info.st_mode)) return false;
    std::string temporaryName;
    Descriptor out(CreateTemporaryBeside(target, temporaryName, info.st_mode & 0777));
    if (out.fd < 0) return false;
    bool ok = CopyContents(in.fd, out.fd);
    ok = (::close(out.fd) == 0) && ok;
    out.fd = -1;
    ok = ok && RenameNoReplace(temporaryName, target);
    if (!ok) ::unlink(temporaryName.c_str());
    return ok;
}

void CopyToNewFile(const std::string& source, const std::string& target) {
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throw Error("Não foi possível ler " + source + ": " + SystemErrorText(errno));
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw Error("Não foi possível ler " + source + ": não é um arquivo comum");
    Descriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) throw Error("Não foi possível criar " + target + ": " + SystemErrorText(errno));
    bool ok = CopyContents(in.fd, out.fd);
    int saved = errno;
    ok = (::close(out.fd) == 0) && ok;
    if (!ok && saved == 0) saved = errno;
    out.fd = -1;
    if (ok) return;
    ::unlink(target.c_str());
    throw Error("Não foi possível gravar " + target + ": " + SystemErrorText(saved));
}

void PublishFile(const std::string& finished, const std::string& target) {
    struct stat replaced {};
    mode_t mode = 0600;
    if (::lstat(target.c_str(), &replaced) == 0) {
        if (S_ISDIR(replaced.st_mode)) throw Error("Não foi possível gravar " + target + ": há uma pasta com esse nome");
        if (S_ISREG(replaced.st_mode)) mode = replaced.st_mode & 07777;
    }
    if (::chmod(finished.c_str(), mode) != 0 || ::rename(finished.c_str(), target.c_str()) != 0)
        throw Error("Não foi possível gravar " + target + ": " + SystemErrorText(errno));
}

void MakeNewFilesPrivate() { ::umask(077); }

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "./";
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace platform
