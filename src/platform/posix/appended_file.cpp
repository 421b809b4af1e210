#include "platform/appended_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_access.h"
#include "platform/whole_file.h"

namespace platform {
namespace {

Error AppendError(const std::string& path, int code) {
    return Error("Não foi possível gravar " + path + ": " + posix::SystemErrorText(code));
}

}  // namespace

void AppendLine(const std::string& path, std::string_view line, std::size_t sizeLimit) {
    CreateFolderPath(ExtractFileFolder(path));
    posix::Descriptor out(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                 posix::FileMode(FileAccess::OwnerOnly)));
    if (!out.Valid()) throw AppendError(path, errno);
    struct stat info {};
    if (::fstat(out.Get(), &info) != 0) throw AppendError(path, errno);
    if (!S_ISREG(info.st_mode)) throw Error("Não foi possível gravar " + path + ": não é um arquivo comum");
    // One write of the whole line: appends of other processes land before or after it, never inside.
    const ssize_t written = ::write(out.Get(), line.data(), line.size());
    if (written < 0) throw AppendError(path, errno);
    if (static_cast<std::size_t>(written) != line.size()) throw AppendError(path, ENOSPC);
    if (out.Close() != 0) throw AppendError(path, errno);
    if (static_cast<std::size_t>(info.st_size) + line.size() <= sizeLimit) return;
    const std::string whole = ReadWholeFile(path);
    if (whole.size() <= sizeLimit) return;
    auto start = whole.find('\n', whole.size() - sizeLimit / 2 - 1);
    start = start == std::string::npos ? whole.size() : start + 1;
    WriteFileReplacing(path, std::string_view(whole).substr(start));
}

}  // namespace platform
