#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/descriptor.h"

namespace platform {

using posix::CreateTemporaryBeside;
using posix::Descriptor;
using posix::SystemErrorText;
using posix::WriteAll;

std::string ReadWholeFile(const std::string& path) {
    Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throw Error("Cannot open " + path + ": " + SystemErrorText(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error("Cannot read " + path + ": " + SystemErrorText(errno));
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

void WriteFileReplacing(const std::string& path, std::string_view content, unsigned mode) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 0777;
    std::string temporaryName;
    Descriptor out(CreateTemporaryBeside(path, temporaryName, mode));
    if (out.fd < 0) throw Error("Cannot write " + path + ": " + SystemErrorText(errno));
    ::fchmod(out.fd, mode);
    bool ok = WriteAll(out.fd, content.data(), content.size()) && ::fsync(out.fd) == 0;
    int savedErrno = errno;
    ok = (::close(out.fd) == 0) && ok;
    out.fd = -1;
    if (ok && ::rename(temporaryName.c_str(), path.c_str()) == 0) return;
    if (ok) savedErrno = errno;
    ::unlink(temporaryName.c_str());
    throw Error("Cannot write " + path + ": " + SystemErrorText(savedErrno));
}

}  // namespace platform
