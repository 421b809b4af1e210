// What errno values mean to the tool's callers.

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace platform {

ErrorKind KindOfSystemError(int systemCode) {
    switch (systemCode) {
        case ENOENT:
        case ENOTDIR: return ErrorKind::NotFound;
        case EEXIST:
        case ENOTEMPTY: return ErrorKind::Exists;
        case EACCES:
        case EPERM:
        case EROFS:
        case ELOOP:  // a link where none is followed
            return ErrorKind::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ErrorKind::NoSpace;
        case EINTR:
        case ECANCELED: return ErrorKind::Cancelled;
        case EAGAIN:
        case EBUSY: return ErrorKind::WouldBlock;
        default: return ErrorKind::Other;
    }
}

std::string SystemErrorText(int systemCode) { return std::strerror(systemCode); }

}  // namespace platform
